/*
 * Shows a mouse's DPI levels as radio buttons with number fields and one slider, and writes a
 * person's changes into the mouse's record. m_levels holds the state the controls draw from: input
 * handlers change it, refresh() redraws from it, and the changed fields are then merged into the
 * context's current record and sent. In the other direction, the context's signals feed
 * definitions, records and the live DPI into m_levels. A record is taken only while the context's
 * dpiSyncData flag is up, and taking it lowers the flag. m_refreshing keeps a redraw from being
 * committed as input.
 */
#include "ui/detail/DpiPage.h"

#include "context/DeviceCommands.h"
#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "protocol/MouseConfig.h"
#include "ui/common/Accessibility.h"
#include "ui/common/FlowLayout.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/common/UndoToast.h"
#include "ui/detail/DpiField.h"
#include "ui/detail/DpiLevel.h"
#include "ui/detail/DpiSlider.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcDpi, "kv20.ui.dpi")

namespace kv20 {

namespace {

constexpr int kLevelSpacing = 16;
constexpr int kRestoreMinWidth = 160;
constexpr int kRestoreHeight = 36;

// Two arrows chasing each other round a circle.
QIcon restoreIcon(const QColor &color) {
    constexpr int size = 18;
    constexpr qreal ratio = 2.0;
    // The pixmap has 36 by 36 real pixels, while everything below is drawn in units of 18 by 18.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF circle(3, 3, size - 6, size - 6);
    // drawArc() counts sixteenths of a degree, anticlockwise from three o'clock. The arcs run from
    // 20 to 160 and from 200 to 340 degrees, which leaves gaps of 40 degrees for the arrowheads.
    for (const int start : {20, 200}) {
        p.drawArc(circle, start * 16, 140 * 16);
        const qreal end = qDegreesToRadians(qreal(start + 140));
        // Angles grow anticlockwise but y grows downwards, hence the minus before the sine. For
        // the arc ending at 160 degrees, with centre 9 and radius 6, the tip is near (3.4, 6.9).
        const QPointF tip(circle.center().x() + circle.width() / 2 * std::cos(end),
                          circle.center().y() - circle.height() / 2 * std::sin(end));
        const qreal along = end + M_PI / 2; // the direction the arc runs at its end
        // A unit vector against the arc's direction, with y turned over again. `side` is the same
        // vector turned by a quarter, so the two strokes run back from the tip on either side of
        // the arc.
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
    // Only a change of the levels can be one to take; a new rate or wheel direction leaves them.
    connect(m_context, &DeviceContext::changed, this, [this](const ContextChange &change) {
        if (change.touchesDpiLevels())
            takeFromRecord();
    });
    connect(m_context, &DeviceContext::mouseDpiChanged, this, &DpiPage::followMouse);
    // Without the flag raised, takeFromRecord() would ignore the record and the page would keep
    // the former profile's levels.
    connect(m_context, &DeviceContext::profileIndexChanged, this, [this] { m_context->setDpiSyncData(true); });
    connect(m_language, &LanguageService::languageChanged, this, &DpiPage::retranslate);

    // The controls must all exist by now, since retranslate() names them. The refreshes reached
    // from here only mark the page stale, as a widget under construction is not visible;
    // showEvent() makes the levels later.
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
    // idClicked follows a click, not setChecked(), so refresh() can check the current level's
    // radio button without selecting that level again.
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
    // valueChanged also comes from the keyboard and from changes made in code; only a drag is
    // followed here. Nothing is written to the mouse until the slider emits `committed`.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (!m_slider->isSliderDown())
            return;
        // While dragging only the display follows.
        m_levels.drag(value);
        const int current = m_levels.current();
        if (current >= 0 && current < m_levelWidgets.size())
            m_levelWidgets[current]->field()->showValue(m_levels.shownValue());
    });
    connect(m_slider, &DpiSlider::committed, this, [this](int value) {
        if (!m_refreshing)
            commit(value);
    });
    return holder;
}

// isHidden() asks about the level's own state, so the list stays right while the whole tab is out
// of sight, when isVisible() would be false for every level.
QList<DpiLevel *> DpiPage::shownLevels() const {
    QList<DpiLevel *> shown;
    for (DpiLevel *level : m_levelWidgets)
        if (!level->isHidden())
            shown << level;
    return shown;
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

// The caller has already changed m_levels, so the redraw shows the change before it is sent. Only
// the parts named by `fields` are replaced; the rest comes from the context's latest record. With
// no record the change stays on the page.
void DpiPage::write(DpiLevels::Fields fields) {
    refresh();
    if (auto record = m_context->mouseConfigInfo())
        apply(m_levels.writtenInto(*record, fields));
}

void DpiPage::selectLevel(int index) {
    write(m_levels.select(index));
}

// Commits from the slider and from the fields both end here. m_levels settles the value, and the
// redraw in write() puts that value in place of the text that was typed.
void DpiPage::commit(double value) {
    write(m_levels.commit(value));
}

void DpiPage::restoreDefaults() {
    const QString problem = m_levels.restoreDefaults(m_context->mouseDPIGroups(), m_context->mouseDPIInfo());
    if (!problem.isEmpty()) {
        qCInfo(lcDpi).noquote() << problem;
        return;
    }
    // The levels are reset and redrawn before a record and a mouse are looked for, so the lack of
    // either stops only the write and its toast.
    refresh();
    const auto record = m_context->mouseConfigInfo();
    if (!record) {
        qCInfo(lcDpi).noquote() << "mouseConfigInfo is null, cannot update device settings on reset.";
        return;
    }
    if (!m_context->connectedMouse()) {
        qCWarning(lcDpi).noquote() << "connectedMouse is null, updateMouseConfigData skipped.";
        return;
    }
    // The levels the page showed before come back with the toast's Undo.
    const MouseConfig restored = m_levels.writtenInto(*record, DpiLevels::Index | DpiLevels::Count | DpiLevels::Values);
    UndoToast::afterChange(this, m_context,
                           DeviceCommands::changeSettings(*m_context, restored, QStringLiteral("restore DPI defaults")),
                           Toast::success(m_language->t(QStringLiteral("restDefaultSetting"))));
}

// Groups and info are handed over together, whichever of the two signals came.
void DpiPage::newDefinition() {
    if (m_levels.takeDefinition(m_context->mouseDPIGroups(), m_context->mouseDPIInfo()))
        refresh();
}

// The flag and the record may come in either order: a flag raised early waits for the record, and
// a record that changes while the flag is down leaves the page alone.
void DpiPage::takeFromRecord() {
    const auto &record = m_context->mouseConfigInfo();
    if (!m_context->dpiSyncData() || !record)
        return;
    m_levels.takeRecord(*record);
    m_context->setDpiSyncData(false);
    refresh();
}

// The DPI the mouse reports is only displayed; nothing is written back.
void DpiPage::followMouse() {
    if (m_levels.followMouse(m_context->mouseDpi()))
        refresh();
}

void DpiPage::showEvent(QShowEvent *event) {
    // The widget already counts as visible when its show event arrives, so refresh() does the work
    // here instead of marking the page stale again.
    if (m_stale)
        refresh();
    QWidget::showEvent(event);
}

void DpiPage::refresh() {
    // A hidden tab follows the levels but lays out its controls only when it is shown: the levels of
    // a newly opened device are made once, when a person first looks at them.
    m_stale = !isVisible();
    if (m_stale)
        return;
    // New bounds move the controls' values; that is display, not a commit.
    const QScopedValueRollback refreshing(m_refreshing, true);
    const int min = m_levels.minimum();
    const int max = m_levels.maximum();
    const int step = m_levels.step();
    const int shown = m_levels.shownCount();
    const int currentIndex = m_levels.current();
    QLayout *row = m_levelRow->layout();
    // Level widgets are added but not deleted. Going from five levels to three hides indexes 3 and
    // 4, and going back to five shows them again with their connections and group ids intact.
    while (m_levelWidgets.size() < shown) {
        auto *level = new DpiLevel(m_levelRow);
        const int index = int(m_levelWidgets.size());
        level->setObjectName(QStringLiteral("dpiLevel%1").arg(index));
        // The id is the level's index, which idClicked hands to selectLevel().
        m_group->addButton(level->radio(), index);
        connect(level->field(), &DpiField::committed, this, [this](const QString &text) {
            if (!m_refreshing)
                commit(DpiLevels::typedNumber(text));
        });
        row->addWidget(level);
        m_levelWidgets << level;
    }
    const QString currentLabel = m_language->t(QStringLiteral("currentDpi"));
    for (int i = 0; i < m_levelWidgets.size(); ++i) {
        DpiLevel *level = m_levelWidgets[i];
        if (i >= shown) {
            level->hide();
            continue;
        }
        const bool current = i == currentIndex;
        // Each shown index is read from the list, so shownCount() must not exceed its size.
        const DpiLevels::Level &data = m_levels.levels()[i];
        level->setColors(data.color, data.background);
        level->setCurrent(current, currentLabel);
        DpiField *field = level->field();
        const int value = current ? m_levels.shownValue() : data.value;
        // A spin box clamps its value to its range. Another level's value may lie outside the
        // bounds and must still be shown as it is: with bounds of 100 to 20000 and a value of
        // 24000, that field's upper limit becomes 24000. The current level can be edited, so it
        // keeps the exact bounds.
        field->setRange(current ? min : std::min(min, value), current ? max : std::max(max, value));
        field->setSingleStep(step);
        // Comes after setRange(), or the value would be clamped to the former range.
        field->showValue(value);
        // The current level's radio button has a visible text to be named by; the others have none
        // and are named by their value.
        level->radio()->setAccessibleName(current ? QString() : QString::number(data.value));
        if (!current)
            field->setAccessibleName(m_language->t(QStringLiteral("dpiLevelName")).arg(i + 1));
        // Shown once its colours and state are set: a new level is polished once, not again for each.
        level->show();
    }
    if (currentIndex >= 0 && currentIndex < shown) {
        m_levelWidgets[currentIndex]->radio()->setChecked(true);
    } else if (QAbstractButton *checked = m_group->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // for the moment in which no level is current.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    // The levels are made after the slider; Tab reaches them first, as drawn. Only the current
    // level's field is a stop, and that changes with the current level.
    QList<QWidget *> levelStops;
    for (DpiLevel *level : std::as_const(m_levelWidgets)) {
        levelStops << level->radio();
        if (level->field()->focusPolicy() & Qt::TabFocus)
            levelStops << level->field();
    }
    accessibility::chainBefore(m_slider, levelStops);
    const bool noLevels = m_levels.levels().isEmpty();
    m_levelRow->setVisible(!noLevels);
    m_empty->setVisible(noLevels);

    // currentIndex may be used on the list only when there is a current level; otherwise the
    // slider gets an invalid colour.
    m_slider->setLevelColor(m_levels.hasCurrent() ? m_levels.levels()[currentIndex].color : QColor());
    m_slider->setRange(min, max);
    m_slider->setSingleStep(step);
    // With a step of 50, a page step moves the slider by 500.
    m_slider->setPageStep(step * 10);
    m_slider->setMarks(m_levels.drawnMarks());
    m_slider->showValue(m_levels.shownValue());
}

void DpiPage::retranslate() {
    m_restore->setText(m_language->t(QStringLiteral("restDefaultSetting")));
    m_slow->setText(m_language->t(QStringLiteral("slow")));
    m_fast->setText(m_language->t(QStringLiteral("fast")));
    m_tips->setText(m_language->t(QStringLiteral("tipsLabel")) + m_language->t(QStringLiteral("dpiTips")));
    m_slider->setAccessibleName(m_language->t(QStringLiteral("dpi")));
    accessibility::markAsGroup(m_levelRow, m_language->t(QStringLiteral("dpiLevels")));
    // The current level's label and the fields' accessible names are translated in refresh().
    refresh();
}

} // namespace kv20
