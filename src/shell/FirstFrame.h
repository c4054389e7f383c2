#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace kv20 {

// Runs `fn` on the turn of the event loop after the window was first exposed, which is when its
// first frame is painted; at once for a window that is not shown. Nothing runs once `context` is
// gone.
void afterFirstFrame(QWidget *window, QObject *context, std::function<void()> fn);

} // namespace kv20
