#include "storage/StoreLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv20 {

namespace {
// Between two tries; a holder keeps the lock for the few milliseconds of one write.
constexpr auto kRetry = std::chrono::milliseconds(1);

QString reason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Tries the flock until it is had or the deadline passes. Linux wakes every blocked flock waiter
// at once and lets a new request win over them, so a blocking call would be no fairer than this;
// the order comes from the gate.
bool lockBy(int fd, std::chrono::steady_clock::time_point deadline, bool *busy) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *busy = false;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            *busy = true;
            return false;
        }
        std::this_thread::sleep_for(kRetry);
    }
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    int take() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};
} // namespace

StoreLock::StoreLock(QString lockPath) : m_path(std::move(lockPath)) {}

StoreLock::~StoreLock() {
    release();
}

StoreLock::Outcome StoreLock::fail(const QString &what) {
    m_error = QStringLiteral("cannot lock %1: %2").arg(what, reason());
    return Outcome::Failed;
}

StoreLock::Outcome StoreLock::acquire(std::chrono::milliseconds wait) {
    release();
    m_error.clear();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const QByteArray path = QFile::encodeName(m_path);
    const QString directory = QFileInfo(m_path).absolutePath();
    bool busy = false;

    Fd gate(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (gate.get() < 0)
        return fail(directory);
    if (!lockBy(gate.get(), deadline, &busy))
        return busy ? Outcome::Busy : fail(directory);

    for (;;) {
        Fd file(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644));
        if (file.get() < 0)
            return fail(m_path);
        if (!lockBy(file.get(), deadline, &busy))
            return busy ? Outcome::Busy : fail(m_path);
        // The holder before removed the file as it let go, so this may be a lock on a name that
        // is gone: only the file that is at the path now counts.
        struct stat held {};
        struct stat named {};
        if (::fstat(file.get(), &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            m_fd = file.take();
            break;
        }
    }
    // The gate goes once the lock is held; the next waiter passes it and waits for the lock.
    ::close(gate.take());
    writeHolder();
    return Outcome::Held;
}

void StoreLock::writeHolder() const {
    // The lines QLockFile writes, so that a copy of an earlier version that finds the file sees a
    // live holder, and after a crash a dead one. Only for them: a full disk may keep it empty.
    const QByteArray program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
    const QByteArray holder = QByteArray::number(::getpid()) + '\n' + program + '\n' +
                              QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
                              QSysInfo::bootUniqueId() + '\n';
    if (::ftruncate(m_fd, 0) == 0)
        (void)!::pwrite(m_fd, holder.constData(), size_t(holder.size()), 0);
}

void StoreLock::release() {
    if (m_fd < 0)
        return;
    // Removed while still held: a waiter that gets the lock on this file afterwards sees that it
    // is no longer at the path, and starts over on the new one.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(std::exchange(m_fd, -1));
}

} // namespace kv20
