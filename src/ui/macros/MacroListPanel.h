#pragma once

#include "common/Result.h"
#include "macros/MacroDraftStore.h"
#include "protocol/Macro.h"
#include "ui/common/Toast.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kv20 {

class ConfirmDialog;
class DeviceContext;
class LanguageService;
class MacroEditor;
class MacroRow;

// The macro tab of the function panel: the product's macros, bound to the selected button by a
// click or to any button by a drag, created and edited in the macro editor, deleted with the bin.
// How much of the mouse's macro memory the list takes stands under "Create macro"; a save that
// would not fit is refused before anything is stored or sent. While the list is being written to
// the mouse, Create, Edit and Delete are locked under a turning mark. An editor that goes away
// unsaved with the page (the mouse unplugged, the page left) leaves its work as the product's
// draft, which the next opening of the editor offers back.
class MacroListPanel : public QWidget {
    Q_OBJECT
public:
    MacroListPanel(DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);
    ~MacroListPanel() override;

    QPushButton *createButton() const { return m_create; }
    QLabel *memoryGauge() const { return m_gauge; }
    // Shown while the mouse is busy with the macro list.
    QWidget *busyMark() const { return m_busyBox; }
    // The question whether to go on with the unsaved macro, while it is open.
    ConfirmDialog *draftQuestion() const;
    const QList<MacroRow *> &rows() const { return m_rows; }
    // The open editor, if any.
    MacroEditor *editor() const;
    // True while a save or a delete is still being written to the mouse, or the device context
    // uploads the macros on its own (again, after a connect).
    bool isBusy() const;

signals:
    // A save or delete has finished writing (or failed); tests and the page wait for it.
    void flowFinished(bool ok);

private:
    void rebuild();
    void retranslate();
    void refreshGauge();
    void updateBusy();
    void bind(int position);
    // Opens the editor on the macro at `position`, or on a new one; a kept draft is offered first.
    void request(std::optional<int> position);
    void askAboutDraft(const MacroDraft &draft, std::optional<int> requested);
    void openDraft(const MacroDraft &draft);
    void openEditor(std::optional<int> position, std::optional<Macro> restored);
    void editorClosed();
    // Keeps the open editor's unsaved work as the draft; `tell` says so in a toast.
    void keepDraft(bool tell);
    // The editor's save: stores and writes `macro` where the open editor's macro stands (a new one
    // is appended by its first save); true once stored and, with a mouse, verifiably held by it.
    QCoro::Task<bool> storeFromEditor(Macro macro);
    // `succeeded` runs once the flow has, before flowFinished.
    QCoro::Task<> run(QCoro::Task<Status> flow, std::function<void()> succeeded = {});
    QCoro::Task<> bindAndWait(int position);
    void toast(bool ok, const QString &title, const QString &description = {}, int durationMs = Toast::kLongMs);

    DeviceContext *m_context;
    LanguageService *m_language;
    QLabel *m_tip;
    QPushButton *m_create;
    QLabel *m_gauge;
    QWidget *m_busyBox;
    QLabel *m_busyText;
    QScrollArea *m_scroll;
    QWidget *m_listBox;
    QVBoxLayout *m_list;
    QList<MacroRow *> m_rows;
    QPointer<MacroEditor> m_editor;
    QPointer<ConfirmDialog> m_draftQuestion;
    // Where the open editor's macro stands in the list and what the list holds there as far as the
    // editor knows: set on opening a stored macro, and for a new one by its first save, which
    // later saves then replace.
    std::optional<int> m_editorPosition;
    Macro m_editorStored;
    // Taken when the editor opens: the draft must be written even after the device context went.
    MacroDraftStore m_drafts;
    // The draft also follows the editor's changes, a moment after the last one.
    QTimer m_draftTimer;
    int m_busy = 0;
};

} // namespace kv20
