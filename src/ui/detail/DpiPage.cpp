#include "ui/detail/DpiPage.h"

#include "context/DeviceCommands.h"
#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "protocol/MouseConfig.h"
#include "ui/common/FlowLayout.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/common/UndoToast.h"
#include "ui/detail/DpiField.h"
#include "ui/detail/DpiLevel.h"
#include "ui/detail/DpiSlider.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcDpi, "kv20.ui.dpi")

namespace kv20 {

namespace {

constexpr int kFallbackMin = 200;
constexpr int kFallbackMax = 12000;
constexpr int kFallbackStep = 50;
constexpr int kMissingLevelValue = 800;
constexpr int kLevelSpacing = 16;
constexpr int kRestoreMinWidth = 160;
constexpr int kRestoreHeight = 36;
// The record holds six levels.
constexpr int kRecordLevels = 6;

std::optional<int> MouseConfig::*const kLevelFields[kRecordLevels] = {
    &MouseConfig::dpi1_value, &MouseConfig::dpi2_value, &MouseConfig::dpi3_value,
    &MouseConfig::dpi4_value, &MouseConfig::dpi5_value, &MouseConfig::dpi6_value};

// "#rrggbbaa", the way the definition writes a level's background.
QColor colorWithAlpha(const QString &text) {
    if (text.size() == 9 && text.startsWith(QLatin1Char('#'))) {
        QColor color(text.left(7));
        bool ok = false;
        const int alpha = text.mid(7).toInt(&ok, 16);
        if (color.isValid() && ok) {
            color.setAlpha(alpha);
            return color;
        }
    }
    return QColor(text);
}

std::optional<int> number(const QJsonObject &object, const char *name) {
    const QJsonValue v = object.value(QLatin1String(name));
    if (!v.isDouble())
        return std::nullopt;
    return int(v.toDouble());
}

// Two arrows chasing each other round a circle.
QIcon restoreIcon(const QColor &color) {
    constexpr int size = 18;
    constexpr qreal ratio = 2.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF circle(3, 3, size - 6, size - 6);
    for (const int start : {20, 200}) {
        p.drawArc(circle, start * 16, 140 * 16);
        const qreal end = qDegreesToRadians(qreal(start + 140));
        const QPointF tip(circle.center().x() + circle.width() / 2 * std::cos(end),
                          circle.center().y() - circle.height() / 2 * std::sin(end));
        const qreal along = end + M_PI / 2; // the direction the arc runs at its end
        const QPointF back(-std::cos(along), std::sin(along));
        const QPointF side(back.y(), -back.x());
        p.drawLine(tip, tip + 3.5 * back + 3.0 * side);
        p.drawLine(tip, tip + 3.5 * back - 3.0 * side);
    }
    return QIcon(pixmap);
}

} // namespace

DpiPage::DpiPage(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {
    setObjectName(QStringLiteral("DpiPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(32);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    m_restore = new QPushButton(this);
    m_restore->setObjectName(QStringLiteral("outline"));
    m_restore->setIcon(restoreIcon(theme::text));
    m_restore->setMinimumWidth(kRestoreMinWidth);
    m_restore->setFixedHeight(kRestoreHeight);
    m_restore->setStyleSheet(theme::sheet(QStringLiteral("QPushButton:focus { border: 2px solid {{accent}}; }")));
    connect(m_restore, &QPushButton::clicked, this, &DpiPage::restoreDefaults);
    buttonRow->addWidget(m_restore);
    column->addLayout(buttonRow);

    column->addWidget(buildLevelRow());
    m_empty = new QLabel(QStringLiteral("No DPI groups available."), this);
    m_empty->setObjectName(QStringLiteral("noDpiGroups"));
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty);
    column->addWidget(buildSliderRow());

    m_tips = new QLabel(this);
    m_tips->setObjectName(QStringLiteral("dpiTips"));
    m_tips->setAlignment(Qt::AlignCenter);
    m_tips->setWordWrap(true);
    column->addWidget(m_tips);
    column->addStretch(1);

    connect(m_context, &DeviceContext::mouseDPIGroupsChanged, this, &DpiPage::newDefinition);
    connect(m_context, &DeviceContext::mouseDPIInfoChanged, this, &DpiPage::newDefinition);
    connect(m_context, &DeviceContext::dpiSyncDataChanged, this, &DpiPage::takeFromRecord);
    connect(m_context, &DeviceContext::mouseConfigInfoChanged, this, &DpiPage::takeFromRecord);
    connect(m_context, &DeviceContext::mouseDpiChanged, this, &DpiPage::followMouse);
    connect(m_context, &DeviceContext::profileIndexChanged, this, [this] { m_context->setDpiSyncData(true); });
    connect(m_language, &LanguageService::languageChanged, this, &DpiPage::retranslate);

    retranslate();
    newDefinition();
    m_context->setDpiSyncData(true);
    refresh();
}

QWidget *DpiPage::buildLevelRow() {
    m_levelRow = new QWidget(this);
    m_levelRow->setObjectName(QStringLiteral("dpiLevels"));
    // Centred on one line where the page is wide enough, on two or more on a narrow window.
    auto *levels = new FlowLayout(m_levelRow, kLevelSpacing);
    levels->setBalanced(true);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &DpiPage::selectLevel);
    return m_levelRow;
}

QWidget *DpiPage::buildSliderRow() {
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    m_slow = new QLabel(holder);
    m_fast = new QLabel(holder);
    m_slider = new DpiSlider(holder);
    m_slider->setObjectName(QStringLiteral("dpiSlider"));
    // The words sit level with the track, which runs along the slider's lower edge.
    for (QLabel *word : {m_slow, m_fast})
        word->setContentsMargins(0, 0, 0, 4);
    row->addStretch(1);
    row->addWidget(m_slow, 0, Qt::AlignBottom);
    row->addWidget(m_slider);
    row->addWidget(m_fast, 0, Qt::AlignBottom);
    row->addStretch(1);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (!m_slider->isSliderDown())
            return;
        // While dragging only the display follows.
        m_editValue = std::max(value, minimum());
        if (m_current >= 0 && m_current < m_levelWidgets.size())
            m_levelWidgets[m_current]->field()->showValue(m_editValue);
    });
    connect(m_slider, &DpiSlider::committed, this, [this](int value) {
        if (!m_refreshing)
            commit(value);
    });
    return holder;
}

QList<int> DpiPage::levelValues() const {
    QList<int> values;
    for (const Level &level : m_levels)
        values << level.value;
    return values;
}

QList<DpiLevel *> DpiPage::shownLevels() const {
    QList<DpiLevel *> shown;
    for (DpiLevel *level : m_levelWidgets)
        if (!level->isHidden())
            shown << level;
    return shown;
}

QList<int> DpiPage::marksFor(const QJsonObject &configuration) {
    QList<int> marks;
    for (const QJsonValue &v : configuration.value(QLatin1String("sliderMarks")).toArray())
        if (v.isDouble())
            marks << int(v.toDouble());
    if (!marks.isEmpty())
        return marks;
    const int min = number(configuration, "min").value_or(kFallbackMin);
    const int max = number(configuration, "max").value_or(kFallbackMax);
    if (max <= 12000) {
        marks << 200;
        for (int m = 1000; m <= 12000; m += 1000)
            marks << m;
        return marks;
    }
    const int n = int(std::ceil((max - min) / 4000.0));
    marks << min;
    for (int k = 1; k < n; ++k)
        marks << min + 4000 * k;
    if (marks.last() != max)
        marks << max;
    return marks;
}

int DpiPage::committedValue(double value, int min, int max, int step) {
    if (std::isnan(value))
        value = min;
    value = std::clamp(value, double(min), double(max));
    step = step > 0 ? step : kFallbackStep;
    return int(std::min(std::ceil(value / step) * step, double(max)));
}

double DpiPage::typedNumber(const QString &text) {
    // A field's text read as a number is read: blank is 0, a decimal with an optional sign,
    // fraction and exponent is its value (too large for a double: infinite), anything else is not one.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!decimal.match(trimmed).hasMatch())
        return std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const double v = QLocale::c().toDouble(trimmed, &ok);
    if (ok)
        return v;
    return trimmed.startsWith(QLatin1Char('-')) ? -std::numeric_limits<double>::infinity()
                                                : std::numeric_limits<double>::infinity();
}

int DpiPage::minimum() const {
    return number(m_configuration, "min").value_or(kFallbackMin);
}

int DpiPage::maximum() const {
    return std::max(number(m_configuration, "max").value_or(kFallbackMax), minimum());
}

int DpiPage::step() const {
    const int step = number(m_configuration, "dpi_step").value_or(kFallbackStep);
    return step > 0 ? step : kFallbackStep;
}

int DpiPage::levelValue(int index, int missing) const {
    return index >= 0 && index < m_levels.size() ? m_levels[index].value : missing;
}

void DpiPage::apply(const MouseConfig &record) {
    if (!m_context->connectedMouse()) {
        qCWarning(lcDpi).noquote() << "connectedMouse is null, updateMouseConfigData skipped.";
        return;
    }
    // The page does not wait: the command channel keeps the writes in the order they were made.
    // A write the mouse did not take is told, and the levels return to what the mouse holds.
    Toast::afterChange(this, m_context->updateMouseConfigData(record));
}

void DpiPage::showEditValue(int value) {
    m_editValue = value;
}

void DpiPage::selectLevel(int index) {
    m_current = index;
    showEditValue(levelValue(index, kMissingLevelValue));
    refresh();
    if (auto record = m_context->mouseConfigInfo()) {
        record->dpi_index = index;
        apply(*record);
    }
}

void DpiPage::commit(double value) {
    const int v = committedValue(value, minimum(), maximum(), step());
    showEditValue(v);
    if (m_current >= 0 && m_current < m_levels.size()) {
        m_levels[m_current].value = v;
        // The levels in use are sorted among themselves; the ones the mouse does not step through
        // keep their values, so that the current level stays one of those shown.
        const int shown = std::clamp(m_count, m_current + 1, int(m_levels.size()));
        QList<int> values = levelValues().mid(0, shown);
        std::sort(values.begin(), values.end());
        for (int i = 0; i < shown; ++i)
            m_levels[i].value = values[i];
        m_current = int(values.indexOf(v));
    }
    refresh();
    if (auto record = m_context->mouseConfigInfo()) {
        record->dpi_index = m_current;
        for (int i = 0; i < kRecordLevels && i < m_levels.size(); ++i)
            (*record).*kLevelFields[i] = m_levels[i].value;
        apply(*record);
    }
}

void DpiPage::restoreDefaults() {
    const QJsonArray groups = m_context->mouseDPIGroups();
    if (groups.isEmpty()) {
        qCInfo(lcDpi).noquote() << "mouseDPIGroups is empty or not loaded, cannot reset to defaults.";
        return;
    }
    const QJsonObject info = m_context->mouseDPIInfo();
    if (info.isEmpty()) {
        qCInfo(lcDpi).noquote() << "mouseDPIInfo is not loaded, cannot reset to defaults.";
        return;
    }
    m_levels.clear();
    for (const QJsonValue &v : groups) {
        const QJsonObject group = v.toObject();
        m_levels << Level{number(group, "dpiValue").value_or(0),
                          QColor(group.value(QLatin1String("dpiColor")).toString()),
                          colorWithAlpha(group.value(QLatin1String("dpiBgColor")).toString())};
    }
    m_count = number(info, "defaultCount").value_or(int(m_levels.size()));
    m_countTaken = true;
    m_current = std::clamp(number(info, "defaultSelected").value_or(0), 0, int(m_levels.size()) - 1);
    showEditValue(m_levels[m_current].value > 0 ? m_levels[m_current].value : minimum());
    refresh();
    auto record = m_context->mouseConfigInfo();
    if (!record) {
        qCInfo(lcDpi).noquote() << "mouseConfigInfo is null, cannot update device settings on reset.";
        return;
    }
    record->dpi_index = m_current;
    record->dpi_count = m_count;
    for (int i = 0; i < kRecordLevels && i < m_levels.size(); ++i)
        (*record).*kLevelFields[i] = m_levels[i].value;
    if (!m_context->connectedMouse()) {
        qCWarning(lcDpi).noquote() << "connectedMouse is null, updateMouseConfigData skipped.";
        return;
    }
    // The levels the page showed before come back with the toast's Undo.
    UndoToast::afterChange(
        this, m_context, DeviceCommands::changeSettings(*m_context, *record, QStringLiteral("restore DPI defaults")),
        {Toast::Status::Success, m_language->t(QStringLiteral("restDefaultSetting")), {}, 3000, 20, true});
}

void DpiPage::newDefinition() {
    const QJsonObject info = m_context->mouseDPIInfo();
    if (info.isEmpty())
        return;
    m_levels.clear();
    for (const QJsonValue &v : m_context->mouseDPIGroups()) {
        const QJsonObject group = v.toObject();
        m_levels << Level{number(group, "dpiValue").value_or(0),
                          QColor(group.value(QLatin1String("dpiColor")).toString()),
                          colorWithAlpha(group.value(QLatin1String("dpiBgColor")).toString())};
    }
    m_configuration = info;
    m_marks = marksFor(info);
    if (!m_countTaken)
        m_count = number(info, "defaultCount").value_or(int(m_levels.size()));
    refresh();
}

void DpiPage::takeFromRecord() {
    const auto &record = m_context->mouseConfigInfo();
    if (!m_context->dpiSyncData() || !record)
        return;
    m_count = std::max(record->dpi_count.value_or(m_count), 1);
    m_countTaken = true;
    m_current = std::min(std::max(record->dpi_index.value_or(0), 0), m_count - 1);
    for (int i = 0; i < kRecordLevels && i < m_levels.size(); ++i) {
        const std::optional<int> v = (*record).*kLevelFields[i];
        if (v && *v != 0)
            m_levels[i].value = *v;
    }
    showEditValue(levelValue(m_current, kMissingLevelValue));
    m_context->setDpiSyncData(false);
    refresh();
}

void DpiPage::followMouse() {
    if (m_levels.isEmpty())
        return;
    m_current = m_context->mouseDpi();
    showEditValue(levelValue(m_current, kMissingLevelValue));
    refresh();
}

void DpiPage::refresh() {
    // New bounds move the controls' values; that is display, not a commit.
    const QScopedValueRollback refreshing(m_refreshing, true);
    const int min = minimum();
    const int max = maximum();
    const int shown = std::min(m_count, int(m_levels.size()));
    QLayout *row = m_levelRow->layout();
    while (m_levelWidgets.size() < shown) {
        auto *level = new DpiLevel(m_levelRow);
        const int index = int(m_levelWidgets.size());
        level->setObjectName(QStringLiteral("dpiLevel%1").arg(index));
        m_group->addButton(level->radio(), index);
        connect(level->field(), &DpiField::committed, this, [this](const QString &text) {
            if (!m_refreshing)
                commit(typedNumber(text));
        });
        row->addWidget(level);
        m_levelWidgets << level;
    }
    const QString currentLabel = m_language->t(QStringLiteral("currentDpi"));
    for (int i = 0; i < m_levelWidgets.size(); ++i) {
        DpiLevel *level = m_levelWidgets[i];
        level->setVisible(i < shown);
        if (i >= shown)
            continue;
        const bool current = i == m_current;
        const Level &data = m_levels[i];
        level->setColors(data.color, data.background);
        level->setCurrent(current, currentLabel);
        DpiField *field = level->field();
        const int value = current ? m_editValue : data.value;
        field->setRange(current ? min : std::min(min, value), current ? max : std::max(max, value));
        field->setSingleStep(step());
        field->showValue(value);
        level->radio()->setAccessibleName(current ? QString() : QString::number(data.value));
    }
    if (m_current >= 0 && m_current < shown) {
        m_levelWidgets[m_current]->radio()->setChecked(true);
    } else if (QAbstractButton *checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    m_levelRow->setVisible(!m_levels.isEmpty());
    m_empty->setVisible(m_levels.isEmpty());

    const bool hasLevel = m_current >= 0 && m_current < m_levels.size();
    m_slider->setLevelColor(hasLevel ? m_levels[m_current].color : QColor());
    m_slider->setRange(min, max);
    m_slider->setSingleStep(step());
    m_slider->setPageStep(step() * 10);
    const bool canMark =
        m_configuration.contains(QLatin1String("min")) && m_configuration.contains(QLatin1String("max"));
    QList<int> marks;
    for (int m : m_marks)
        if (canMark && m >= min && m <= max)
            marks << m;
    m_slider->setMarks(marks);
    m_slider->showValue(m_editValue);
}

void DpiPage::retranslate() {
    m_restore->setText(m_language->t(QStringLiteral("restDefaultSetting")));
    m_slow->setText(m_language->t(QStringLiteral("slow")));
    m_fast->setText(m_language->t(QStringLiteral("fast")));
    m_tips->setText(m_language->t(QStringLiteral("tipsLabel")) + m_language->t(QStringLiteral("dpiTips")));
    m_slider->setAccessibleName(m_language->t(QStringLiteral("dpi")));
    refresh();
}

} // namespace kv20
