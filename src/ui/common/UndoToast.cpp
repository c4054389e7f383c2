/*
 * Reports a change as a toast that offers to undo it while the history still stands where the
 * change left it. afterChange() notes the history's index before it waits, and offer() compares
 * that index before it adds the action.
 */
#include "ui/common/UndoToast.h"

#include "context/DeviceContext.h"

#include <QUndoStack>

namespace kv20 {

QCoro::Task<> UndoToast::afterChange(QPointer<QWidget> page, DeviceContext *context, QCoro::Task<kv20::Status> change,
                                     Toast::Options taken, Runner runUndo) {
    QPointer<DeviceContext> history(context);
    // The change is on the history already: pushing it did it.
    const int at = history ? history->undoStack()->index() : -1;
    const kv20::Status done = co_await std::move(change);
    if (!page)
        co_return;
    if (!done.ok()) {
        Toast::Options failed = Toast::error(done.error());
        failed.top = taken.top;
        Toast::show(page->window(), failed);
        co_return;
    }
    offer(page, history, at, std::move(taken), std::move(runUndo));
}

void UndoToast::offer(QWidget *page, DeviceContext *context, int at, Toast::Options taken, Runner runUndo) {
    taken.durationMs = Toast::kUndoDurationMs;
    Toast *toast = Toast::show(page->window(), taken);
    // If 3 was noted and the index is now 4, undo() would take back a different step, so the toast
    // stays without an action.
    if (!context || context->undoStack()->index() != at)
        return;
    QObject::connect(context->undoStack(), &QUndoStack::indexChanged, toast, &QWidget::close);
    QPointer<QWidget> shown(page);
    QPointer<DeviceContext> history(context);
    // The page and the context may be destroyed while the toast is up, hence the guarded pointers.
    toast->addAction(context->t(QStringLiteral("undo")), [shown, history, runUndo = std::move(runUndo)] {
        if (!shown || !history)
            return;
        if (runUndo)
            runUndo(history->undo());
        else
            Toast::afterChange(shown, history->undo());
    });
}

} // namespace kv20
