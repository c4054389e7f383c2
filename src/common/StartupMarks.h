#pragma once

#include <QElapsedTimer>
#include <QLoggingCategory>

namespace kv20 {

// Where a start spends its time: each stage of the window's start says when it was reached, in
// milliseconds since main() began, in the category kv20.startup at debug level (off unless a rule
// turns it on: bench/window_figures.sh does, and sets each stage against the process's start).
inline const QLoggingCategory &startupCategory() {
    static const QLoggingCategory category("kv20.startup", QtInfoMsg);
    return category;
}

inline QElapsedTimer &startupClock() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock;
}

inline void startupMark(const char *stage) {
    if (startupCategory().isDebugEnabled())
        qCDebug(startupCategory).nospace() << "startup " << stage << " at " << startupClock().elapsed() << " ms";
}

} // namespace kv20
