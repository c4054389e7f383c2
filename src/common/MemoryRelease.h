#pragma once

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
// given back. Cheap (a walk over the heap), so it is done after the big frees: a page left, the
// macro editor closed.
inline void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Once what `gone` holds has been deleted: when it is destroyed, after the event loop's turn in
// which its children go too.
inline void releaseMemoryAfter(QObject *gone) {
    QObject::connect(gone, &QObject::destroyed, [] { QTimer::singleShot(0, &releaseFreedMemory); });
}

} // namespace kv20
