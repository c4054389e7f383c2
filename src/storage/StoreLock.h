#pragma once

#include <QString>

#include <chrono>

namespace kv20 {

// The exclusive lock of the per-user store: an flock on the lock file beside the store. The kernel
// drops it when its holder dies, however it dies, so a lock file that a killed process left (empty
// or not) is taken over at once. Waiters go in turn: a process must pass a gate (an flock on the
// store's directory) before it may wait for the lock, and lets the gate go once it holds the lock,
// so a process that changes the store back to back queues behind the one already waiting.
//
// The lock file is removed when the lock is let go and written with the holder's process id, host
// and program name, as the lock of the program's earlier versions (QLockFile) was: those copies
// create the file exclusively and hold an flock on it, so the two kinds exclude each other.
class StoreLock {
public:
    enum class Outcome { Held, Busy, Failed };

    explicit StoreLock(QString lockPath);
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    // Waits at most `wait` for the lock. Busy: another process held it all that time; Failed: the
    // lock file could not be made (error() says why).
    Outcome acquire(std::chrono::milliseconds wait);
    void release();
    QString error() const { return m_error; }

private:
    Outcome fail(const QString &what);
    void writeHolder() const;

    QString m_path;
    QString m_error;
    int m_fd = -1;
};

} // namespace kv20
