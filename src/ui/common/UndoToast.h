#pragma once

#include "ui/common/Toast.h"

#include <functional>

namespace kv20 {

class DeviceContext;

// The toast of a destructive change that the device context's history can undo.
namespace UndoToast {
// How an undo asked from the toast is run; by default Toast::afterChange on the page, which says
// in an error toast when the mouse did not take it.
using Runner = std::function<void(QCoro::Task<kv20::Status>)>;
// `change` was just pushed onto `context`'s history. Once it is held, shows `taken` for
// Toast::kUndoDurationMs with an "Undo" action that undoes it; the toast goes as soon as the
// history moves (another change, an undo or a redo), so the action never undoes anything else.
// A change that failed is told as Toast::afterChange tells it.
QCoro::Task<> afterChange(QPointer<QWidget> page, DeviceContext *context, QCoro::Task<kv20::Status> change,
                          Toast::Options taken, Runner runUndo = {});
// The same once the change is known to be held: `at` is the history's index right after the push.
void offer(QWidget *page, DeviceContext *context, int at, Toast::Options taken, Runner runUndo = {});
} // namespace UndoToast

} // namespace kv20
