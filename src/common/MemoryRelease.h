#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kv20 {

// Gives the pages of memory that the process has freed back to the system. The allocator keeps
// freed memory for later allocations, also where a closed page or editor left whole pages of it
// free between blocks still in use; the system counts all of that as the program's until it is
// given back.
inline void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Gives the freed memory back once the program has been quiet for a second: not while a page that
// replaces the one just left is being built (which would only take the same pages again, one fault
// at a time), and once for a burst of frees. One wake-up after a change, none at rest.
inline void releaseFreedMemorySoon() {
    constexpr int kQuietMs = 1000;
    static QPointer<QTimer> timer;
    if (!timer) {
        if (!QCoreApplication::instance())
            return;
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(kQuietMs);
        QObject::connect(timer, &QTimer::timeout, &releaseFreedMemory);
    }
    timer->start();
}

// The same, once what `gone` holds has been deleted (its children go after its destroyed signal).
inline void releaseMemoryAfter(QObject *gone) {
    QObject::connect(gone, &QObject::destroyed, &releaseFreedMemorySoon);
}

} // namespace kv20
