#pragma once

// A FIFO that nobody writes to: opening it for reading without O_NONBLOCK waits for a writer for
// ever. So that a test of code that must never wait on it fails instead of hanging, a guard thread
// lets a reader that still waits after the deadline go (it opens the FIFO for writing once, which
// succeeds only while a reader has it open), and remembers that it had to.
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv20::test {

class WaitingFifo {
public:
    explicit WaitingFifo(QString path, std::chrono::seconds deadline = std::chrono::seconds(10))
        : m_path(std::move(path)), m_made(::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0) {
        if (!m_made)
            return;
        m_guard = std::jthread([this, deadline](std::stop_token stop) {
            std::mutex mutex;
            std::unique_lock lock(mutex);
            std::condition_variable_any wake;
            if (wake.wait_for(lock, stop, deadline, [] { return false; }) || stop.stop_requested())
                return;
            while (!stop.stop_requested()) {
                const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_readerWaited = true;
                    ::close(fd);
                }
                wake.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
            }
        });
    }
    WaitingFifo(const WaitingFifo &) = delete;
    WaitingFifo &operator=(const WaitingFifo &) = delete;

    bool made() const { return m_made; }
    QString path() const { return m_path; }
    // After the call under test: true when a reader waited past the deadline.
    bool readerWaited() {
        if (m_guard.joinable()) {
            m_guard.request_stop();
            m_guard.join();
        }
        return m_readerWaited;
    }

private:
    QString m_path;
    bool m_made;
    std::atomic<bool> m_readerWaited = false;
    std::jthread m_guard;
};

} // namespace kv20::test
