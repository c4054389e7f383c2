#include "ui/macros/MacroListPanel.h"

#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/macros/MacroEditor.h"
#include "ui/macros/MacroRow.h"

#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcMacroList, "kv20.ui.macros")

namespace kv20 {

namespace {
constexpr int kRowGap = 4;
constexpr int kToastTop = 20;

QIcon plusIcon(qreal ratio) {
    QPixmap picture(QSize(20, 20) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    GlyphButton::draw(p, GlyphButton::Glyph::Plus, QRectF(0, 0, 20, 20), theme::accent);
    return QIcon(picture);
}
} // namespace

MacroListPanel::MacroListPanel(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {
    setObjectName(QStringLiteral("macroListPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_tip = new QLabel(this);
    m_tip->setWordWrap(true);
    m_tip->setStyleSheet(theme::sheet(QStringLiteral("color: white; font-size: {{smallFontPx}}px; font-weight: 600;")));
    column->addWidget(m_tip);
    column->addSpacing(16);

    m_create = new QPushButton(this);
    m_create->setObjectName(QStringLiteral("createMacro"));
    m_create->setCursor(Qt::PointingHandCursor);
    m_create->setIcon(plusIcon(devicePixelRatioF()));
    m_create->setIconSize(QSize(20, 20));
    m_create->setMinimumHeight(36);
    m_create->setStyleSheet(theme::sheet(
        QStringLiteral("QPushButton { color: {{accent}}; background: transparent; border: 1px solid {{accent}};"
                       " border-radius: 6px; padding: 6px 12px; font-weight: normal; }"
                       " QPushButton:hover { background: %1; }"
                       " QPushButton:focus { border: 2px solid white; }"
                       " QPushButton:disabled { color: %2; border-color: %2; }")
            .arg(theme::css(theme::outlineHover), theme::css(theme::accentMuted))));
    connect(m_create, &QPushButton::clicked, this, &MacroListPanel::openCreate);
    column->addWidget(m_create);
    column->addSpacing(8);

    m_gauge = new QLabel(this);
    m_gauge->setObjectName(QStringLiteral("macroMemoryGauge"));
    m_gauge->setWordWrap(true);
    column->addWidget(m_gauge);
    column->addSpacing(16);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows stand on the panel's own background.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                           " QWidget#macroList { background: transparent; }"));
    m_scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    m_listBox = new QWidget(m_scroll);
    m_listBox->setObjectName(QStringLiteral("macroList"));
    m_listBox->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QVBoxLayout(m_listBox);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(kRowGap);
    m_list->addStretch();
    m_scroll->setWidget(m_listBox);
    column->addWidget(m_scroll, 1);

    connect(m_context->macro(), &MacroStore::macroListChanged, this, &MacroListPanel::rebuild);
    connect(m_language, &LanguageService::languageChanged, this, &MacroListPanel::retranslate);
    rebuild();
    retranslate();
}

MacroListPanel::~MacroListPanel() {
    if (m_editor)
        m_editor->deleteLater();
}

MacroEditor *MacroListPanel::editor() const {
    return m_editor;
}

void MacroListPanel::retranslate() {
    m_tip->setText(m_language->t(QStringLiteral("macroAssignTip")));
    m_create->setText(m_language->t(QStringLiteral("newMacro")));
    for (MacroRow *row : m_rows) {
        const QString name = row->nameButton()->macroName();
        row->editButton()->setText(m_language->t(QStringLiteral("edit")));
        row->editButton()->setAccessibleName(m_language->t(QStringLiteral("edit")) + QLatin1Char(' ') + name);
        row->editButton()->setToolTip(m_language->t(QStringLiteral("edit")));
        row->deleteButton()->setText(m_language->t(QStringLiteral("delete")));
        row->deleteButton()->setAccessibleName(m_language->t(QStringLiteral("delete")) + QLatin1Char(' ') + name);
        row->deleteButton()->setToolTip(m_language->t(QStringLiteral("delete")));
    }
    refreshGauge();
}

void MacroListPanel::refreshGauge() {
    const auto use = DeviceContext::macroMemoryUse(m_context->macro()->macroList());
    m_gauge->setText(m_language->t(QStringLiteral("macroMemoryUse"))
                         .arg(use.events)
                         .arg(MacroMemoryUse::kMaxEvents)
                         .arg(use.macros)
                         .arg(MacroMemoryUse::kMaxMacros));
    // Past nine tenths of the room the figure turns to the warning colour.
    const bool nearlyFull = use.events * 10 > MacroMemoryUse::kMaxEvents * 9;
    m_gauge->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;")
                               .arg(theme::css(nearlyFull ? theme::warning : theme::paletteText)));
}

void MacroListPanel::rebuild() {
    const MacroList &list = m_context->macro()->macroList();
    // Rows are few (32 at most); they are made again rather than matched to the list.
    const bool hadFocus = m_listBox->isAncestorOf(QApplication::focusWidget());
    for (MacroRow *row : std::as_const(m_rows))
        row->deleteLater();
    m_rows.clear();
    for (int i = 0; i < list.size(); ++i) {
        auto *row = new MacroRow(i, m_listBox);
        row->nameButton()->setMacroName(list[i].name);
        row->nameButton()->setPayload(KeyAssignment::macro(i, list[i]));
        connect(row->nameButton(), &QAbstractButton::clicked, this, [this, i] { bind(i); });
        connect(row->editButton(), &QAbstractButton::clicked, this, [this, i] { openEdit(i); });
        connect(row->deleteButton(), &QAbstractButton::clicked, this, [this, i] {
            if (m_busy == 0)
                run(m_context->deleteMacro(i));
        });
        m_list->insertWidget(i, row);
        m_rows.append(row);
    }
    if (hadFocus && !m_rows.isEmpty())
        m_rows.first()->nameButton()->setFocus();
    m_create->setEnabled(list.size() < MacroMemoryUse::kMaxMacros);
    retranslate();
}

void MacroListPanel::bind(int position) {
    const MacroList &list = m_context->macro()->macroList();
    if (position < 0 || position >= list.size() || m_context->selKeyIndex() < 0)
        return;
    bindAndWait(position);
}

// No confirmation on success: the button's new name in the picture says it.
QCoro::Task<> MacroListPanel::bindAndWait(int position) {
    QPointer<MacroListPanel> self(this);
    const Macro macro = m_context->macro()->macroList()[position];
    auto outcome = m_context->assignKey(m_context->selKeyIndex(), KeyAssignment::macro(position, macro));
    if (const auto *refusal = std::get_if<KeyAssignment::Refusal>(&outcome)) {
        Toast::Options options;
        options.title = m_language->t(refusal->textKey);
        options.top = kToastTop;
        Toast::show(window(), options);
        co_return;
    }
    const Status written = co_await std::get<QCoro::Task<Status>>(std::move(outcome));
    if (self && !written.ok()) {
        qCWarning(lcMacroList).noquote() << "binding macro" << position << "not written:" << written.error();
        toast(false, m_language->t(QStringLiteral("saveFail")));
    }
}

void MacroListPanel::openCreate() {
    if (m_editor || m_busy > 0)
        return;
    m_created.reset();
    m_editor = MacroEditor::openCreate(
        window(), m_context, m_language,
        [this](const Macro &macro) {
            const int size = int(m_context->macro()->macroList().size());
            const int position = m_created && *m_created < size ? *m_created : size;
            if (!save(position, macro))
                return false;
            m_created = position;
            return true;
        },
        [this] { m_editor.clear(); });
}

void MacroListPanel::openEdit(int position) {
    const MacroList &list = m_context->macro()->macroList();
    if (m_editor || m_busy > 0 || position < 0 || position >= list.size())
        return;
    m_editor = MacroEditor::openEdit(
        window(), m_context, m_language, list[position],
        [this, position](const Macro &macro) { return save(position, macro); }, [this] { m_editor.clear(); });
}

bool MacroListPanel::save(int position, const Macro &macro) {
    MacroList candidate = m_context->macro()->macroList();
    if (position < candidate.size())
        candidate[position] = macro;
    else
        candidate.append(macro);
    const auto use = DeviceContext::macroMemoryUse(candidate);
    if (!use.fits()) {
        qCWarning(lcMacroList) << "save refused:" << use.events << "of" << MacroMemoryUse::kMaxEvents << "events,"
                               << use.macros << "of" << MacroMemoryUse::kMaxMacros << "macros";
        toast(false, m_language->t(QStringLiteral("macroMemoryFull")).arg(use.events).arg(MacroMemoryUse::kMaxEvents),
              {}, 5000);
        return false;
    }
    run(m_context->saveMacro(position, macro));
    return true;
}

// A flow is already under way when it is handed over; this waits for it and tells the user when
// the mouse did not take it.
QCoro::Task<> MacroListPanel::run(QCoro::Task<Status> flow) {
    QPointer<MacroListPanel> self(this);
    ++m_busy;
    const Status done = co_await std::move(flow);
    if (!self)
        co_return;
    --m_busy;
    if (!done.ok())
        toast(false, done.error(), {}, 5000);
    emit flowFinished(done.ok());
}

void MacroListPanel::toast(bool ok, const QString &title, const QString &description, int durationMs) {
    Toast::Options options;
    options.status = ok ? Toast::Status::Success : Toast::Status::Error;
    options.title = title;
    options.description = description;
    options.durationMs = durationMs;
    options.top = kToastTop;
    Toast::show(window(), options);
}

} // namespace kv20
