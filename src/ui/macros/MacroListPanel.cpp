#include "ui/macros/MacroListPanel.h"

#include "ui/common/Accessibility.h"

#include "context/DeviceCommands.h"
#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "ui/common/ConfirmDialog.h"
#include "ui/common/Spinner.h"
#include "ui/common/StyleState.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/common/UndoToast.h"
#include "ui/macros/MacroEditor.h"
#include "ui/macros/MacroRow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUndoStack>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcMacroList, "kv20.ui.macros")

namespace kv20 {

namespace {
constexpr int kRowGap = 4;
constexpr int kDraftDelayMs = 1000;

QCoro::Task<bool> notTaken() {
    co_return false;
}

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
    m_tip->setProperty("role", QStringLiteral("macroTip"));
    column->addWidget(m_tip);
    column->addSpacing(16);

    m_create = new QPushButton(this);
    m_create->setObjectName(QStringLiteral("createMacro"));
    m_create->setCursor(Qt::PointingHandCursor);
    m_create->setIcon(plusIcon(devicePixelRatioF()));
    m_create->setIconSize(QSize(20, 20));
    m_create->setMinimumHeight(36);
    m_create->setProperty("role", QStringLiteral("createMacro"));
    connect(m_create, &QPushButton::clicked, this, [this] { request(std::nullopt); });
    column->addWidget(m_create);
    column->addSpacing(8);

    // Said while the list is being written to the mouse, when Create, Edit and Delete are locked.
    m_busyBox = new QWidget(this);
    m_busyBox->setObjectName(QStringLiteral("macroBusy"));
    auto *busyRow = new QHBoxLayout(m_busyBox);
    busyRow->setContentsMargins(0, 0, 0, 8);
    busyRow->setSpacing(8);
    auto *spinner = new Spinner(m_busyBox);
    busyRow->addWidget(spinner);
    m_busyText = new QLabel(m_busyBox);
    m_busyText->setWordWrap(true);
    m_busyText->setProperty("role", QStringLiteral("note"));
    busyRow->addWidget(m_busyText, 1);
    m_busyBox->hide();
    column->addWidget(m_busyBox);

    m_gauge = new QLabel(this);
    m_gauge->setObjectName(QStringLiteral("macroMemoryGauge"));
    m_gauge->setProperty("role", QStringLiteral("macroGauge"));
    m_gauge->setWordWrap(true);
    column->addWidget(m_gauge);
    column->addSpacing(16);

    m_scroll = new QScrollArea(this);
    // Scrolled by the focus moving through what it holds: not a Tab stop of its own.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows stand on the panel's own background: the viewport and everything in it. A sheet of
    // its own, since a rule in the global sheet for "everything under the viewport" would be tested
    // against every widget of the program each time one is polished.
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

    m_draftTimer.setSingleShot(true);
    m_draftTimer.setInterval(kDraftDelayMs);
    connect(&m_draftTimer, &QTimer::timeout, this, [this] { keepDraft(false); });

    connect(m_context->macro(), &MacroStore::macroListChanged, this, &MacroListPanel::rebuild);
    connect(m_context, &DeviceContext::uploadingMacrosChanged, this, &MacroListPanel::updateBusy);
    connect(m_language, &LanguageService::languageChanged, this, &MacroListPanel::retranslate);
    rebuild();
    retranslate();
}

// The page goes (the mouse was unplugged, or the user left it): an open editor goes with it, and
// what it held unsaved stays as the draft. The device context may be gone already.
MacroListPanel::~MacroListPanel() {
    if (m_editor) {
        keepDraft(true);
        m_editor->deleteLater();
    }
}

MacroEditor *MacroListPanel::editor() const {
    return m_editor;
}

ConfirmDialog *MacroListPanel::draftQuestion() const {
    return m_draftQuestion;
}

void MacroListPanel::retranslate() {
    m_tip->setText(m_language->t(QStringLiteral("macroAssignTip")));
    m_create->setText(m_language->t(QStringLiteral("newMacro")));
    m_busyText->setText(m_language->t(QStringLiteral("macroBusy")));
    m_busyBox->setAccessibleName(m_busyText->text());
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
    theme::setStyleState(m_gauge, "nearlyFull", nearlyFull);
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
        connect(row->editButton(), &QAbstractButton::clicked, this, [this, i] { request(i); });
        connect(row->deleteButton(), &QAbstractButton::clicked, this, [this, i] {
            if (isBusy())
                return;
            // No question before: the toast's Undo puts the macro back, on the mouse too.
            QCoro::Task<Status> deleted = DeviceCommands::deleteMacro(*m_context, i);
            const int at = m_context->undoStack()->index();
            run(std::move(deleted), [this, at] {
                Toast::Options options;
                options.status = Toast::Status::Success;
                options.title = m_language->t(QStringLiteral("deleteSuccess"));
                options.top = Toast::kTop;
                UndoToast::offer(this, m_context, at, options,
                                 [this](QCoro::Task<Status> undone) { run(std::move(undone)); });
            });
        });
        m_list->insertWidget(i, row);
        m_rows.append(row);
    }
    // Made after the rest of the panel: Tab reaches the rows right after "Create macro", as drawn.
    QList<QWidget *> rowStops;
    for (MacroRow *row : std::as_const(m_rows))
        rowStops << accessibility::tabStopsIn(row);
    accessibility::chainAfter(m_create, rowStops);
    if (hadFocus && !m_rows.isEmpty())
        m_rows.first()->nameButton()->setFocus();
    updateBusy();
    retranslate();
}

bool MacroListPanel::isBusy() const {
    return m_busy > 0 || m_context->isUploadingMacros();
}

void MacroListPanel::updateBusy() {
    const bool busy = isBusy();
    m_busyBox->setVisible(busy);
    m_create->setEnabled(!busy && m_context->macro()->macroList().size() < MacroMemoryUse::kMaxMacros);
    for (MacroRow *row : std::as_const(m_rows)) {
        row->editButton()->setEnabled(!busy);
        row->deleteButton()->setEnabled(!busy);
    }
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
        options.top = Toast::kTop;
        Toast::show(window(), options);
        co_return;
    }
    const Status written = co_await std::get<QCoro::Task<Status>>(std::move(outcome));
    if (self && !written.ok()) {
        qCWarning(lcMacroList).noquote() << "binding macro" << position << "not written:" << written.error();
        toast(false, m_language->t(QStringLiteral("saveFail")));
    }
}

void MacroListPanel::request(std::optional<int> position) {
    if (m_editor || m_draftQuestion || isBusy() || !m_context->macro()->isLoaded())
        return;
    if (position && (*position < 0 || *position >= m_context->macro()->macroList().size()))
        return;
    if (const auto draft = m_context->macroDraft()) {
        askAboutDraft(*draft, position);
        return;
    }
    openEditor(position, std::nullopt);
}

// Going on with the draft is the harmless answer, so it stands where Enter answers; discarding it
// is the red action. Esc or the window's close leave both the draft and the editor closed.
void MacroListPanel::askAboutDraft(const MacroDraft &draft, std::optional<int> requested) {
    auto *dialog = new ConfirmDialog(this);
    const QString body =
        draft.macro.name.isEmpty() ? QString() : m_language->t(QStringLiteral("macroDraftTip")).arg(draft.macro.name);
    dialog->setTexts(m_language->t(QStringLiteral("macroDraftRestore")), body, m_language->t(QStringLiteral("restore")),
                     m_language->t(QStringLiteral("macroDraftDiscard")));
    connect(dialog->cancelButton(), &QPushButton::clicked, this, [this, draft] { openDraft(draft); });
    connect(dialog, &ConfirmDialog::actionRequested, this, [this, dialog, requested] {
        dialog->accept();
        m_context->discardMacroDraft();
        openEditor(requested, std::nullopt);
    });
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        m_draftQuestion.clear();
        dialog->deleteLater();
    });
    m_draftQuestion = dialog;
    dialog->open();
}

// A draft of a stored macro goes back to that macro while the list still holds it as the draft
// left it (or already holds the draft itself); otherwise it comes back as a new macro.
void MacroListPanel::openDraft(const MacroDraft &draft) {
    const MacroList &list = m_context->macro()->macroList();
    const bool samePlace = draft.position && draft.stored && *draft.position < list.size() &&
                           (list[*draft.position] == *draft.stored || list[*draft.position] == draft.macro);
    openEditor(samePlace ? draft.position : std::nullopt, draft.macro);
}

void MacroListPanel::openEditor(std::optional<int> position, std::optional<Macro> restored) {
    const MacroList &list = m_context->macro()->macroList();
    if (m_editor || (position && *position >= list.size()))
        return;
    m_drafts = m_context->macroDraftKeeper();
    m_editorPosition = position;
    m_editorStored = position ? list[*position] : Macro();
    // The editor lives over the window and may outlast this panel by a moment.
    QPointer<MacroListPanel> self(this);
    auto save = [self](Macro macro) { return self ? self->storeFromEditor(std::move(macro)) : notTaken(); };
    auto closed = [self] {
        if (self)
            self->editorClosed();
    };
    if (position)
        m_editor =
            MacroEditor::openEdit(window(), m_context, m_language, list[*position], save, closed, std::move(restored));
    else
        m_editor = MacroEditor::openCreate(window(), m_context, m_language, save, closed, std::move(restored));
    connect(m_editor, &MacroEditor::workingCopyChanged, this, [this] { m_draftTimer.start(); });
}

// Closed by the user (saved, or left without saving on purpose): nothing is kept.
void MacroListPanel::editorClosed() {
    m_editor.clear();
    m_draftTimer.stop();
    m_drafts.drop();
    m_editorPosition.reset();
}

void MacroListPanel::keepDraft(bool tell) {
    m_draftTimer.stop();
    if (!m_editor)
        return;
    if (!m_editor->hasUnsavedWork()) {
        m_drafts.drop();
        return;
    }
    const MacroDraft draft{m_editor->workingCopy(), m_editorPosition,
                           m_editorPosition ? std::optional<Macro>(m_editorStored) : std::nullopt};
    // Said only over a window still on screen: not while the program quits.
    if (!m_drafts.keep(draft) || !tell || !m_editor->window()->isVisible())
        return;
    Toast::Options options;
    options.status = Toast::Status::Info;
    options.title = m_language->t(QStringLiteral("macroDraftKept"));
    options.top = Toast::kTop;
    Toast::show(m_editor->window(), options);
}

QCoro::Task<bool> MacroListPanel::storeFromEditor(Macro macro) {
    QPointer<MacroListPanel> self(this);
    MacroList candidate = m_context->macro()->macroList();
    const int size = int(candidate.size());
    const int position = m_editorPosition && *m_editorPosition <= size ? *m_editorPosition : size;
    if (position < size)
        candidate[position] = macro;
    else
        candidate.append(macro);
    const auto use = DeviceContext::macroMemoryUse(candidate);
    if (!use.fits()) {
        qCWarning(lcMacroList) << "save refused:" << use.events << "of" << MacroMemoryUse::kMaxEvents << "events,"
                               << use.macros << "of" << MacroMemoryUse::kMaxMacros << "macros";
        toast(false, m_language->t(QStringLiteral("macroMemoryFull")).arg(use.events).arg(MacroMemoryUse::kMaxEvents),
              {}, 5000);
        co_return false;
    }
    ++m_busy;
    updateBusy();
    const Status done = co_await m_context->saveMacro(position, macro);
    if (!self)
        co_return false;
    --m_busy;
    // Once the store holds it, later saves of this editor replace this macro, also after an upload
    // the mouse did not take (the list on the computer keeps it).
    if (done.ok() || !done.failedAs(Failure::Kind::Refused)) {
        m_editorPosition = position;
        m_editorStored = macro;
    }
    if (done.ok()) {
        m_draftTimer.stop();
        m_drafts.drop();
    } else {
        toast(false, done.error(), {}, 5000);
    }
    updateBusy();
    emit flowFinished(done.ok());
    co_return done.ok();
}

// A flow is already under way when it is handed over; this waits for it and tells the user when
// the mouse did not take it.
QCoro::Task<> MacroListPanel::run(QCoro::Task<Status> flow, std::function<void()> succeeded) {
    QPointer<MacroListPanel> self(this);
    ++m_busy;
    updateBusy();
    const Status done = co_await std::move(flow);
    if (!self)
        co_return;
    --m_busy;
    updateBusy();
    if (!done.ok())
        toast(false, done.error(), {}, 5000);
    else if (succeeded)
        succeeded();
    emit flowFinished(done.ok());
}

void MacroListPanel::toast(bool ok, const QString &title, const QString &description, int durationMs) {
    Toast::Options options;
    options.status = ok ? Toast::Status::Success : Toast::Status::Error;
    options.title = title;
    options.description = description;
    options.durationMs = durationMs;
    options.top = Toast::kTop;
    Toast::show(window(), options);
}

} // namespace kv20
