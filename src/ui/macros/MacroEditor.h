#pragma once

#include "protocol/Macro.h"
#include "ui/common/Accessibility.h"
#include "ui/macros/MacroExitDialog.h"
#include "ui/macros/MacroRecorder.h"

#include <QCoroTask>
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace kv20 {

class DeviceContext;
class LanguageService;
class MacroEventList;
class MacroModeButton;
class MacroNameField;
class MacroTypePicker;
class Spinner;

// The full-window editor of one macro, over everything else in the window (a child of the
// top-level window that covers it and follows its size). It works on a copy of the macro and hands
// it to its opener on Save; a new macro is first named, then given a playback mode, then edited.
// A save counts only once the opener has stored it and, with a mouse, the mouse holds it: until
// then the editor waits, its header locked, and only then says so.
class MacroEditor : public QWidget {
    Q_OBJECT
public:
    // Completes with true once the opener has stored the macro (and the mouse verifiably holds it);
    // false when it was refused or did not reach the mouse (the opener has told the user why): the
    // editor then counts as not saved and shows no success toast.
    using SaveHandler = std::function<QCoro::Task<bool>(Macro)>;
    enum class Mode { Create, Edit };
    enum class Stage { Naming, ChoosingType, Editing };

    // `restored`: a working copy kept from an earlier editor, to go on with instead of the start
    // value (a new macro, or `macro` as stored); it counts as not saved.
    static MacroEditor *openCreate(QWidget *window, DeviceContext *context, LanguageService *language, SaveHandler save,
                                   std::function<void()> closed, std::optional<Macro> restored = std::nullopt);
    static MacroEditor *openEdit(QWidget *window, DeviceContext *context, LanguageService *language, Macro macro,
                                 SaveHandler change, std::function<void()> closed,
                                 std::optional<Macro> restored = std::nullopt);
    ~MacroEditor() override;

    // The opener hands back what it stored.
    void setMacro(const Macro &macro);
    const Macro &workingCopy() const { return m_macro; }
    void setClock(MacroRecorder::Clock clock);

    Mode mode() const { return m_mode; }
    Stage stage() const;
    bool isSaved() const { return m_saved; }
    // A save is waiting for the opener (and the mouse).
    bool isSaving() const { return m_saving; }
    // The working copy differs from what was last saved (or opened): closing now would lose it.
    bool hasUnsavedWork() const { return m_macro != m_savedCopy; }
    bool isRecording() const;
    bool standardDelayOn() const;
    int standardDelayMs() const;

    // The parts, for the window's tests and benchmarks.
    MacroNameField *nameField() const { return m_nameField; }
    QLineEdit *nameEntry() const { return m_nameEntry; }
    MacroTypePicker *typePicker() const { return m_picker; }
    MacroEventList *eventList() const { return m_list; }
    MacroModeButton *modeButton(int type) const;
    QPushButton *saveButton() const { return m_save; }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *exitButton() const { return m_exit; }
    Spinner *savingMark() const { return m_savingMark; }
    QCheckBox *standardDelayBox() const { return m_standardDelay; }
    QSpinBox *standardDelayField() const { return m_standardDelayField; }
    QFrame *resetPopover() const { return m_resetPopover; }
    MacroExitDialog *exitDialog() const { return m_exitDialog; }

    // The same as the header's buttons.
    void save();
    void requestExit();

signals:
    // The user changed the working copy (name, mode, events, a recording).
    void workingCopyChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Esc that nothing inside took (a rename, a pause being typed) is the Exit button's.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    MacroEditor(QWidget *window, DeviceContext *context, LanguageService *language, Mode mode, Macro macro,
                Macro working, SaveHandler handler, std::function<void()> closed);
    void buildHeader();
    QWidget *buildNameEntry();
    QWidget *buildEditingBody();
    void retranslate();
    void refresh();
    void updateStage();
    void updateModeButtons();
    void setType(int type);
    // Hands the working copy over and waits; `thenClose` closes the overlay once it is saved (or
    // when a new macro has no name or mode yet: then nothing can be saved).
    QCoro::Task<> store(bool thenClose);
    void setSaving(bool saving);
    void edited();
    void openResetPopover();
    void toggleRecording();
    void setRecordingLook(bool recording);
    void close();
    void toast(bool success, const QString &key);
    void keepFocusInside(QWidget *now);

    QPointer<QWidget> m_window;
    QMetaObject::Connection m_focusFollower;
    std::unique_ptr<accessibility::InertBackground> m_inert;
    QPointer<DeviceContext> m_context;
    LanguageService *m_language;
    Mode m_mode;
    Macro m_macro;
    Macro m_savedCopy;
    SaveHandler m_handler;
    std::function<void()> m_closed;
    bool m_saved = false;
    bool m_saving = false;
    bool m_closing = false;
    MacroRecorder::Clock m_clock;
    MacroRecorder *m_recorder = nullptr;
    QPixmap m_backdrop;

    QWidget *m_header = nullptr;
    MacroNameField *m_nameField = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_exit = nullptr;
    Spinner *m_savingMark = nullptr;
    QStackedWidget *m_body = nullptr;
    QLineEdit *m_nameEntry = nullptr;
    QLabel *m_nameCounter = nullptr;
    QLabel *m_nameHint = nullptr;
    MacroTypePicker *m_picker = nullptr;
    QLabel *m_createType = nullptr;
    QList<MacroModeButton *> m_modeButtons;
    QCheckBox *m_standardDelay = nullptr;
    QSpinBox *m_standardDelayField = nullptr;
    QLabel *m_standardDelayFixed = nullptr;
    QLabel *m_ms = nullptr;
    MacroEventList *m_list = nullptr;
    QPointer<QFrame> m_resetPopover;
    QPointer<MacroExitDialog> m_exitDialog;
};

} // namespace kv20
