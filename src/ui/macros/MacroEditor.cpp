/*
 * Lays a full-window editor over its parent window and leads a macro from naming through choosing
 * a mode to editing, recording and saving. The working copy in m_macro is the shared state:
 * widgets and the recorder write into it, refresh() pushes it back to the widgets, updateStage()
 * derives the visible page from it, and edited() announces the change. Saving hands a snapshot to
 * the opener's handler in a coroutine, during which the header buttons are locked. Closing hides
 * the editor, calls the opener back and deletes the editor later, so openers must not delete it
 * themselves after that.
 */
#include "ui/macros/MacroEditor.h"

#include "common/MemoryRelease.h"
#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "protocol/MouseRules.h"
#include "ui/common/Accessibility.h"
#include "ui/common/Spinner.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/macros/MacroEventList.h"
#include "ui/macros/MacroExitDialog.h"
#include "ui/macros/MacroModeButton.h"
#include "ui/macros/MacroModes.h"
#include "ui/macros/MacroNameField.h"
#include "ui/macros/MacroTypePicker.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kv20 {

namespace {

// The name entry centres its text; Qt hides a centred field's placeholder while it has the focus,
// and the entry is focused as soon as it shows, so the placeholder is drawn here.
class CentredEntry : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // The base class paints first, so the hint lands on top of the finished field. With text
    // present, no placeholder, or no focus, nothing is added; without focus Qt draws the
    // placeholder itself, and a second one would overlap it.
    void paintEvent(QPaintEvent *event) override {
        QLineEdit::paintEvent(event);
        if (!text().isEmpty() || placeholderText().isEmpty() || !hasFocus())
            return;
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(theme::withOpacity(theme::macroHint, 0.6f));
        const QMargins margins = textMargins();
        painter.drawText(rect().marginsRemoved(margins), Qt::AlignCenter, placeholderText());
    }
};

constexpr int kSidePadding = 40;
constexpr int kHeaderPadding = 16;
constexpr int kBackdropShrink = 12; // the window's picture, made this much smaller and back: a blur
// Both the delay field's starting value and the number shown in its place while the checkbox is
// off.
constexpr int kStandardDelayMs = 50;

} // namespace

// Type -1 stands for "no mode chosen yet" and is what updateStage() and store() test for. A
// restored working copy resumes at whatever stage its contents allow: with a name but type -1 it
// opens on the mode picker.
MacroEditor *MacroEditor::openCreate(QWidget *window, DeviceContext *context, LanguageService *language,
                                     SaveHandler save, std::function<void()> closed, std::optional<Macro> restored) {
    Macro fresh;
    fresh.type = -1;
    Macro working = restored.value_or(fresh);
    return new MacroEditor(window, context, language, Mode::Create, std::move(fresh), std::move(working),
                           std::move(save), std::move(closed));
}

// The macro as handed in becomes the saved copy, while a restored copy, if there is one, becomes
// the working copy, so the two may differ from the start.
MacroEditor *MacroEditor::openEdit(QWidget *window, DeviceContext *context, LanguageService *language, Macro macro,
                                   SaveHandler change, std::function<void()> closed, std::optional<Macro> restored) {
    Macro working = restored.value_or(macro);
    return new MacroEditor(window, context, language, Mode::Edit, std::move(macro), std::move(working),
                           std::move(change), std::move(closed));
}

// Here `macro` is the saved state and `working` the one being edited. The widgets must all exist
// before retranslate() and refresh(), which use them without null checks. The editor is a child of
// the window and is shown by this constructor.
MacroEditor::MacroEditor(QWidget *window, DeviceContext *context, LanguageService *language, Mode mode, Macro macro,
                         Macro working, SaveHandler handler, std::function<void()> closed)
    : QWidget(window), m_window(window), m_context(context), m_language(language), m_mode(mode),
      m_macro(std::move(working)), m_savedCopy(std::move(macro)), m_handler(std::move(handler)),
      m_closed(std::move(closed)) {
    setObjectName(QStringLiteral("macroEditor"));
    // Without this, mouse events the editor ignores would travel on to the window beneath it.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    if (m_window) {
        // What lies under the veil, taken once: the window does not change behind a full-window editor.
        const QPixmap shot = m_window->grab();
        // For example, a 1200 x 720 picture is kept as 100 x 60; paintEvent() stretches it back,
        // and the lost detail is the blur.
        if (!shot.isNull())
            m_backdrop = shot.scaled(shot.size() / kBackdropShrink, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_window->installEventFilter(this);
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader();
    column->addWidget(m_header);
    // Pages must be added in the order of the Stage values, naming, choosing the type, editing,
    // because stage() and updateStage() convert directly between Stage and page index.
    m_body = new QStackedWidget(this);
    m_body->addWidget(buildNameEntry());
    m_picker = new MacroTypePicker(m_language, this);
    connect(m_picker, &MacroTypePicker::chosen, this, &MacroEditor::setType);
    m_body->addWidget(m_picker);
    m_body->addWidget(buildEditingBody());
    column->addWidget(m_body, 1);

    if (m_context)
        connect(m_context, &DeviceContext::hasMacroType4Changed, this, &MacroEditor::updateModeButtons);
    if (m_language)
        connect(m_language, &LanguageService::languageChanged, this, &MacroEditor::retranslate);
    // The connection is kept so that the destructor can cut it before the children are destroyed.
    m_focusFollower =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepFocusInside(now); });

    retranslate();
    refresh();
    if (m_window) {
        setGeometry(m_window->rect());
        // Eighty percent of the window's height: 900 pixels give the list at most 720.
        // eventFilter() repeats this on each resize.
        m_list->setMaximumAreaHeight(int(m_window->height() * 0.8));
    }
    show();
    raise();
    if (m_window)
        m_inert = std::make_unique<accessibility::InertBackground>(this);
    // Comes last because it sets the focus, which should land in an editor that is already
    // visible. The stack starts on page 0, so opening straight into editing counts as a page
    // change and focuses the record button.
    updateStage();
}

// Also runs when the window takes the editor down without close(); the opener's closed callback is
// not called from here.
MacroEditor::~MacroEditor() {
    // The children leave after this body, and the focus moves as they do: by then this is no longer
    // an editor that could keep it.
    disconnect(m_focusFollower);
    if (m_recorder)
        m_recorder->stop();
    if (m_window)
        m_window->removeEventFilter(this);
    // The tiles and their pictures are the most memory any view holds: given back once they are
    // gone, however the editor went (closed, or with its page).
    releaseFreedMemorySoon();
}

// Builds the bar with the name, the saving mark and the three buttons. updateStage() later decides
// which of them show, and setSaving() and setRecordingLook() which of them can be pressed.
void MacroEditor::buildHeader() {
    m_header = new QWidget(this);
    auto *row = new QHBoxLayout(m_header);
    // The extra pixel at the bottom is the row in which paintEvent() draws the separating line.
    row->setContentsMargins(kSidePadding, kHeaderPadding, kSidePadding, kHeaderPadding + 1);
    row->setSpacing(16);
    m_nameField = new MacroNameField(m_language, m_header);
    connect(m_nameField, &MacroNameField::renamed, this, [this](const QString &name) {
        m_macro.name = name;
        edited();
    });
    row->addWidget(m_nameField, 1);
    // Turns while a save waits for the mouse; the header's buttons are locked meanwhile.
    m_savingMark = new Spinner(m_header, 24);
    m_savingMark->setObjectName(QStringLiteral("macroSaving"));
    m_savingMark->hide();
    row->addWidget(m_savingMark);
    m_save = new QPushButton(m_header);
    m_save->setObjectName(QStringLiteral("macroSave"));
    m_save->setProperty("role", QStringLiteral("macroSave"));
    m_reset = new QPushButton(m_header);
    m_reset->setObjectName(QStringLiteral("macroReset"));
    m_reset->setProperty("role", QStringLiteral("macroOutline"));
    m_exit = new QPushButton(m_header);
    m_exit->setObjectName(QStringLiteral("macroExit"));
    m_exit->setProperty("role",
                        m_mode == Mode::Create ? QStringLiteral("macroFilled") : QStringLiteral("macroOutline"));
    for (QWidget *kept :
         {static_cast<QWidget *>(m_nameField), static_cast<QWidget *>(m_save), static_cast<QWidget *>(m_reset)}) {
        // Hidden until a new macro has its name and mode, without the header moving then.
        QSizePolicy policy = kept->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        kept->setSizePolicy(policy);
    }
    for (QPushButton *button : {m_save, m_reset, m_exit}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    connect(m_save, &QPushButton::clicked, this, &MacroEditor::save);
    connect(m_reset, &QPushButton::clicked, this, &MacroEditor::openResetPopover);
    connect(m_exit, &QPushButton::clicked, this, &MacroEditor::requestExit);
}

// Typing only moves the counter; the name enters the macro on Return. Until then the working copy
// stays unnamed and the editor remains on this page.
QWidget *MacroEditor::buildNameEntry() {
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setSpacing(8);
    column->addStretch();
    m_nameEntry = new CentredEntry(page);
    m_nameEntry->setObjectName(QStringLiteral("macroNameEntry"));
    m_nameEntry->setFrame(false);
    // The same limit feeds the counter, so the count shown cannot pass its own maximum.
    m_nameEntry->setMaxLength(MouseRules::kMaxMacroNameLength);
    m_nameEntry->setAlignment(Qt::AlignCenter);
    m_nameEntry->setMinimumWidth(420);
    m_nameEntry->setProperty("role", QStringLiteral("macroNameEntry"));
    m_nameCounter = new QLabel(page);
    m_nameCounter->setAlignment(Qt::AlignCenter);
    m_nameCounter->setProperty("role", QStringLiteral("macroNameCount"));
    m_nameHint = new QLabel(page);
    m_nameHint->setAlignment(Qt::AlignCenter);
    m_nameHint->setWordWrap(true);
    m_nameHint->setProperty("role", QStringLiteral("macroNameHint"));
    connect(m_nameEntry, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_nameCounter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(MouseRules::kMaxMacroNameLength));
    });
    connect(m_nameEntry, &QLineEdit::returnPressed, this, [this] {
        // An empty name would leave updateStage() on this page anyway, so nothing is stored or
        // announced.
        if (m_nameEntry->text().isEmpty())
            return;
        m_macro.name = m_nameEntry->text();
        // The header gets the name first, then the page changes, and listeners hear of it once the
        // editor is consistent.
        refresh();
        updateStage();
        edited();
    });
    // Set by hand because textChanged does not fire for a field that starts out empty.
    m_nameCounter->setText(QStringLiteral("0/%1").arg(MouseRules::kMaxMacroNameLength));
    column->addWidget(m_nameEntry, 0, Qt::AlignHCenter);
    column->addWidget(m_nameCounter);
    column->addWidget(m_nameHint);
    column->addStretch();
    return page;
}

// Builds the page with the mode buttons, the standard delay and the event list. The delay settings
// are not part of the macro: they are read when a recording starts.
QWidget *MacroEditor::buildEditingBody() {
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(kSidePadding, 0, 48, 0);
    row->setSpacing(12);
    m_createType = new QLabel(page);
    row->addWidget(m_createType);
    for (const int type : MacroModes::kOrder) {
        auto *button = new MacroModeButton(type, MacroModeButton::Look::Small, page);
        button->setObjectName(QStringLiteral("macroMode%1").arg(type));
        // The type is captured by value, since the loop variable is gone by the time of a click.
        connect(button, &QAbstractButton::clicked, this, [this, type] { setType(type); });
        row->addWidget(button);
        m_modeButtons.append(button);
    }
    row->addStretch();
    m_standardDelay = new QCheckBox(page);
    m_standardDelay->setChecked(true);
    m_standardDelay->setProperty("role", QStringLiteral("standardDelay"));
    m_standardDelayField = new QSpinBox(page);
    m_standardDelayField->setObjectName(QStringLiteral("macroStandardDelay"));
    m_standardDelayField->setRange(MouseRules::kPauseMs.low, MouseRules::kPauseMs.high);
    m_standardDelayField->setValue(kStandardDelayMs);
    m_standardDelayField->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_standardDelayField->setFixedWidth(50);
    m_standardDelayField->setAlignment(Qt::AlignCenter);
    m_standardDelayField->setToolTip(QString::number(kStandardDelayMs));
    m_standardDelayField->setProperty("role", QStringLiteral("standardDelay"));
    connect(m_standardDelayField, &QSpinBox::valueChanged, this,
            [this](int value) { m_standardDelayField->setToolTip(QString::number(value)); });
    m_standardDelayFixed = new QLabel(QString::number(kStandardDelayMs), page);
    m_standardDelayFixed->setFixedWidth(50);
    m_standardDelayFixed->setAlignment(Qt::AlignCenter);
    m_standardDelayFixed->hide();
    // Switching off swaps the field for a label of the same width, so the row does not shift. The
    // field keeps its value, say 80, and shows it again when switched back on.
    connect(m_standardDelay, &QCheckBox::toggled, this, [this](bool on) {
        m_standardDelayField->setVisible(on);
        m_standardDelayFixed->setVisible(!on);
    });
    m_ms = new QLabel(QStringLiteral("ms"), page);
    row->setSpacing(8);
    row->addWidget(m_standardDelay);
    row->addWidget(m_standardDelayField);
    row->addWidget(m_standardDelayFixed);
    row->addWidget(m_ms);
    column->addLayout(row);

    m_list = new MacroEventList(m_language, page);
    // The list already holds these events, so they are only copied into the macro. Calling
    // refresh() here would set them on the list again in the middle of its own signal.
    connect(m_list, &MacroEventList::actionsChanged, this, [this](const QList<MacroAction> &actions) {
        m_macro.actions = actions;
        edited();
    });
    connect(m_list, &MacroEventList::recordClicked, this, &MacroEditor::toggleRecording);
    // As high as the room allows, at most 80 % of the window (the window's resize says how much).
    column->addWidget(m_list, 1);
    column->addStretch(0);
    return page;
}

// Runs once during construction and again on each language change, so a widget with a fixed text
// needs its line here. The reset popover is not covered: it takes its texts when opened.
void MacroEditor::retranslate() {
    if (!m_language)
        return;
    const auto t = [this](const char *key) { return m_language->t(QString::fromLatin1(key)); };
    m_save->setText(t("save"));
    m_reset->setText(t("reset"));
    m_exit->setText(t("exitMacro"));
    m_savingMark->setAccessibleName(t("macroBusy"));
    m_savingMark->setToolTip(t("macroBusy"));
    m_nameEntry->setPlaceholderText(t("macroName"));
    m_nameEntry->setAccessibleName(t("macroName"));
    m_nameHint->setText(t("pleaseEnter"));
    m_createType->setText(t("createType"));
    m_standardDelay->setText(t("standardDelay"));
    m_standardDelayField->setAccessibleName(t("standardDelay"));
    for (MacroModeButton *button : std::as_const(m_modeButtons))
        button->setTexts(m_language->t(MacroModes::nameKey(button->type())),
                         m_language->t(MacroModes::explanationKey(button->type())));
}

// Null when the type has no button or its button is hidden. isHidden() is used rather than
// isVisible(), which would also be false whenever the editing page is not the current one.
MacroModeButton *MacroEditor::modeButton(int type) const {
    for (MacroModeButton *button : m_modeButtons) {
        if (button->type() == type && !button->isHidden())
            return button;
    }
    return nullptr;
}

MacroEditor::Stage MacroEditor::stage() const {
    return static_cast<Stage>(m_body->currentIndex());
}

bool MacroEditor::isRecording() const {
    return m_recorder && m_recorder->isRecording();
}

bool MacroEditor::standardDelayOn() const {
    return m_standardDelay->isChecked();
}

int MacroEditor::standardDelayMs() const {
    return m_standardDelayField->value();
}

// Replaces the working copy from outside. Neither workingCopyChanged nor the saved copy is
// touched, and the stage may move in either direction.
void MacroEditor::setMacro(const Macro &macro) {
    m_macro = macro;
    refresh();
    updateStage();
}

// The recorder receives its clock when it is created, so an idle one is dropped and
// toggleRecording() builds the next with the new clock. A recorder that is running keeps the old
// one.
void MacroEditor::setClock(MacroRecorder::Clock clock) {
    m_clock = std::move(clock);
    if (m_recorder && !m_recorder->isRecording()) {
        delete m_recorder;
        m_recorder = nullptr;
    }
}

// Copies the macro into the header, the list and the mode buttons. It does not choose the page, so
// callers that may have changed the name or type call updateStage() afterwards.
void MacroEditor::refresh() {
    m_nameField->setName(m_macro.name);
    m_list->setActions(m_macro.actions);
    updateModeButtons();
}

// Runs when the macro's type changes and when the device reports whether it has mode 4. Without a
// device context, mode 4 is not offered.
void MacroEditor::updateModeButtons() {
    const bool four = m_context && m_context->hasMacroType4();
    m_picker->setModeFourOffered(four);
    for (MacroModeButton *button : std::as_const(m_modeButtons)) {
        if (button->type() == 4)
            button->setVisible(four);
    }
    // A mode that has no button here (4 on older firmware) is kept, with no button marked; an
    // exclusive group cannot be emptied while it is exclusive.
    for (MacroModeButton *button : std::as_const(m_modeButtons)) {
        // With type 4 and no support for it, button 4 is hidden and this pass leaves every button
        // unchecked. Exclusivity returns in a loop of its own, because a button still exclusive
        // could refuse to be unchecked.
        button->setAutoExclusive(false);
        button->setChecked(button->type() == m_macro.type && !button->isHidden());
    }
    for (MacroModeButton *button : std::as_const(m_modeButtons))
        button->setAutoExclusive(true);
}

// Derives the page from the macro instead of stepping forward. A new macro without a name goes to
// naming, one with a name and type -1 to the mode picker, one with both to editing; an existing
// macro goes to editing whatever it holds.
void MacroEditor::updateStage() {
    Stage next = Stage::Editing;
    if (m_mode == Mode::Create && m_macro.name.isEmpty())
        next = Stage::Naming;
    else if (m_mode == Mode::Create && m_macro.type == -1)
        next = Stage::ChoosingType;
    const bool complete = m_mode == Mode::Edit || (!m_macro.name.isEmpty() && m_macro.type != -1);
    m_nameField->setVisible(complete);
    m_save->setVisible(complete);
    m_reset->setVisible(complete);
    // Taken before the page is switched. Outside naming, the focus moves only on a real change, so
    // picking another mode while editing does not pull it to the record button.
    const bool changed = m_body->currentIndex() != int(next);
    m_body->setCurrentIndex(int(next));
    if (next == Stage::Naming)
        m_nameEntry->setFocus(Qt::OtherFocusReason);
    else if (changed && next == Stage::ChoosingType) {
        if (QWidget *first = m_picker->card(MacroModes::kOrder.front()))
            first->setFocus(Qt::OtherFocusReason);
    } else if (changed && next == Stage::Editing)
        m_list->recordButton()->setFocus(Qt::OtherFocusReason);
}

// Serves both the picker's cards and the small mode buttons. For a new macro the first call also
// leads on to the editing page; later calls only move the mark.
void MacroEditor::setType(int type) {
    if (isRecording())
        return;
    m_macro.type = type;
    updateModeButtons();
    updateStage();
    edited();
}

void MacroEditor::edited() {
    emit workingCopyChanged();
}

// Handed the window rather than the editor, because the editor may close right after the message.
// Without a language service the bare key is shown.
void MacroEditor::toast(bool success, const QString &key) {
    Toast::Options options;
    options.status = success ? Toast::Status::Success : Toast::Status::Error;
    options.title = m_language ? m_language->t(key) : key;
    options.durationMs = Toast::kShortMs;
    Toast::show(m_window ? m_window.data() : window(), options);
}

// Checks that the macro is complete, locks the header, waits for the handler and then reports. An
// incomplete new macro never reaches the handler, yet with thenClose the editor still closes.
QCoro::Task<> MacroEditor::store(bool thenClose) {
    // A new macro needs a name and a playback mode before the mouse can be given it.
    if (m_mode == Mode::Create && (m_macro.name.isEmpty() || m_macro.type == -1)) {
        toast(false, QStringLiteral("saveFail"));
        if (thenClose)
            QMetaObject::invokeMethod(this, &MacroEditor::close, Qt::QueuedConnection);
        co_return;
    }
    // The editor can be destroyed while the handler is awaited, so no member may be touched after
    // the wait until this pointer has been checked.
    QPointer<MacroEditor> self(this);
    // A snapshot, because the list and the name stay usable during the wait. What becomes the
    // saved copy is what was handed over, not what m_macro holds by then.
    const Macro handed = m_macro;
    setSaving(true);
    // Without a handler the save counts as taken.
    bool taken = true;
    if (m_handler)
        taken = co_await m_handler(handed);
    if (!self)
        co_return;
    setSaving(false);
    // Not taken: the opener has said why; the editor stays open and unsaved with its work.
    if (!taken)
        co_return;
    m_saved = true;
    m_savedCopy = handed;
    toast(true, QStringLiteral("saveSuccess"));
    // Queued so that the close runs from the event loop, after this coroutine has finished.
    if (thenClose)
        QMetaObject::invokeMethod(this, &MacroEditor::close, Qt::QueuedConnection);
}

// Both conditions count: a save that ends during a recording must leave the buttons locked.
// setRecordingLook() applies the same rule from its side.
void MacroEditor::setSaving(bool saving) {
    m_saving = saving;
    for (QPushButton *button : {m_save, m_reset, m_exit})
        button->setEnabled(!saving && !isRecording());
    m_savingMark->setVisible(saving);
}

void MacroEditor::save() {
    if (isRecording() || m_saving)
        return;
    // The returned task is not awaited; the coroutine runs on by itself and reports its outcome
    // through toasts and the header.
    store(false);
}

// Asks before clearing the events. Only one popover can be open, and it deletes itself on closing,
// whichever way it is closed.
void MacroEditor::openResetPopover() {
    if (isRecording() || m_resetPopover)
        return;
    auto *popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("macroResetPopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setProperty("role", QStringLiteral("macroPopover"));
    auto *column = new QVBoxLayout(popover);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *text = new QLabel(m_language ? m_language->t(QStringLiteral("resetMarco")) : QString(), popover);
    text->setWordWrap(true);
    text->setMinimumWidth(300);
    text->setMaximumWidth(380);
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = new QPushButton(m_language ? m_language->t(QStringLiteral("cancel")) : QString(), popover);
    cancel->setObjectName(QStringLiteral("outline"));
    auto *reset = new QPushButton(m_language ? m_language->t(QStringLiteral("reset")) : QString(), popover);
    reset->setObjectName(QStringLiteral("macroResetConfirm"));
    reset->setProperty("role", QStringLiteral("macroDanger"));
    for (QPushButton *button : {cancel, reset}) {
        button->setMinimumHeight(34);
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, popover, &QWidget::close);
    connect(reset, &QPushButton::clicked, this, [this, popover] {
        // Only the events go; the name and the mode stay. The mouse is not involved until the next
        // save.
        m_macro.actions.clear();
        m_list->setActions(m_macro.actions);
        popover->close();
        toast(true, QStringLiteral("haveReset"));
        edited();
    });
    connect(popover, &QObject::destroyed, this, [this] {
        if (m_reset && m_reset->isVisible())
            m_reset->setFocus(Qt::OtherFocusReason);
    });
    // The width is needed for the position below, so the size is settled first. The right edges
    // line up: a button 90 wide and a popover 350 wide give an offset of -260 from the button's
    // left edge.
    popover->adjustSize();
    const QPoint under = m_reset->mapToGlobal(QPoint(m_reset->width() - popover->width(), m_reset->height() + 6));
    popover->move(under);
    m_resetPopover = popover;
    popover->show();
    // Starting on Cancel means that a stray Space does not clear the macro.
    cancel->setFocus(Qt::PopupFocusReason);
}

// The Exit button and Esc both come here. The request is dropped during a recording or a save, and
// while the question is already on screen.
void MacroEditor::requestExit() {
    if (isRecording() || m_saving || m_exitDialog)
        return;
    if (m_saved) {
        close();
        return;
    }
    auto *dialog = new MacroExitDialog(m_language, m_mode == Mode::Create, this);
    m_exitDialog = dialog;
    connect(dialog, &MacroExitDialog::chosen, this, [this](MacroExitDialog::Choice choice) {
        switch (choice) {
        case MacroExitDialog::Choice::SaveAndExit:
            // Closes once the macro is saved; stays open, unsaved, when the opener refused it or
            // the mouse did not take it (it said why), so that nothing is lost.
            store(true);
            break;
        case MacroExitDialog::Choice::ExitDirectly:
            // Queued so that the editor goes only after the dialog's signal has returned; the
            // dialog is its child.
            QMetaObject::invokeMethod(this, &MacroEditor::close, Qt::QueuedConnection);
            break;
        case MacroExitDialog::Choice::Stay:
            m_exit->setFocus(Qt::OtherFocusReason);
            break;
        }
    });
    dialog->adjustSize();
    dialog->move(mapToGlobal(rect().center()) - QPoint(dialog->width() / 2, dialog->height() / 2));
    // open() returns at once, so the answer arrives later through the chosen handler above.
    dialog->open();
    dialog->saveExitButton()->setFocus(Qt::OtherFocusReason);
}

// Starts or stops a recording. The recorder is created on first use, with the clock set by then,
// and is kept for later recordings.
void MacroEditor::toggleRecording() {
    if (!m_window)
        return;
    if (!m_recorder) {
        m_recorder = new MacroRecorder(m_window, this, m_clock);
        // Unlike changes made in the list itself, recorded events are new to it and must be passed
        // on as well as stored.
        connect(m_recorder, &MacroRecorder::actionsChanged, this, [this](const QList<MacroAction> &actions) {
            m_macro.actions = actions;
            m_list->setActions(actions);
            edited();
        });
        // Esc held from the keyboard: the same as the Pause button, which keeps the focus.
        connect(m_recorder, &MacroRecorder::stoppedByHeldEscape, this, [this] {
            setRecordingLook(false);
            m_list->recordButton()->setFocus(Qt::OtherFocusReason);
        });
    }
    if (m_recorder->isRecording()) {
        m_recorder->stop();
        setRecordingLook(false);
    } else {
        // The delay settings are read once, here; their controls are locked until the recording
        // ends.
        m_recorder->start(m_macro.actions, standardDelayOn(), standardDelayMs());
        setRecordingLook(true);
    }
}

// Must follow every start and stop, as the recorder does not change these widgets itself. The list
// is told rather than disabled, since its record button is what ends the recording.
void MacroEditor::setRecordingLook(bool recording) {
    for (QWidget *locked : {static_cast<QWidget *>(m_standardDelay), static_cast<QWidget *>(m_standardDelayField),
                            static_cast<QWidget *>(m_createType)})
        locked->setEnabled(!recording);
    for (QPushButton *button : {m_save, m_reset, m_exit})
        button->setEnabled(!recording && !m_saving);
    for (MacroModeButton *button : std::as_const(m_modeButtons))
        button->setEnabled(!recording);
    m_nameField->setLocked(recording);
    m_list->setRecording(recording);
}

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer would skip the
// callback and the deletion.
void MacroEditor::close() {
    if (m_closing)
        return;
    // Set before hide(), which moves the focus: keepFocusInside() then lets it go. It also keeps a
    // second, queued close from calling the opener twice.
    m_closing = true;
    if (m_recorder)
        m_recorder->stop();
    hide();
    // The background is released before the callback, so the opener finds the window usable again.
    m_inert.reset();
    if (m_closed)
        m_closed();
    // Deferred because the call may come from a click on one of the editor's own buttons.
    deleteLater();
}

// A null `now` means the application has lost the focus, and a widget in another window, such as
// the exit dialog, is left alone. Setting the focus raises the signal again, but then for a widget
// inside the editor, which ends it.
void MacroEditor::keepFocusInside(QWidget *now) {
    // The window's own controls lie under the veil: Tab must not wander to them.
    if (!now || m_closing || !isVisible() || !m_window || now->window() != m_window || isAncestorOf(now))
        return;
    if (stage() == Stage::Naming)
        m_nameEntry->setFocus(Qt::OtherFocusReason);
    else
        m_exit->setFocus(Qt::OtherFocusReason);
}

// Keeps the editor covering the window and on top as it is resized. The event is only observed,
// and the window still receives it.
bool MacroEditor::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        m_list->setMaximumAreaHeight(int(m_window->height() * 0.8));
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

// Receives keys that the focused child did not use. Anything but a plain Esc, including Esc with a
// modifier, takes the default route.
void MacroEditor::keyPressEvent(QKeyEvent *event) {
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // While a save waits the header is locked; Esc then does nothing, like the Exit button. A held
    // Esc (the one that stopped recording) never asks.
    if (m_exit->isEnabled() && !event->isAutoRepeat())
        requestExit();
    // Accepted even when no exit is asked for, so that Esc does not travel on to the window
    // underneath.
    event->accept();
}

// Paints from back to front: the enlarged small picture, the veil, then the line. Without a
// picture the veil is drawn alone.
void MacroEditor::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (!m_backdrop.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), m_backdrop);
    }
    painter.fillRect(rect(), theme::macroVeil);
    painter.setPen(theme::paletteText);
    // bottom() is the header's last pixel row, not the one after it: a header 60 high at the top
    // gives 59.
    const int line = m_header->geometry().bottom();
    painter.drawLine(0, line, width(), line);
}

} // namespace kv20
