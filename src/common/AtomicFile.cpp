#include "common/AtomicFile.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kv20 {

namespace {
QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// QFileDevice reports a write that stops part way (a disk that fills during it) as a short count
// with no error, which it then calls "Unknown error"; the system call itself says why.
bool writeAll(int fd, const QByteArray &bytes, QString *why) {
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            *why = written < 0 ? systemReason(errno) : QStringLiteral("the file took no more bytes");
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}
} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error) {
    QSaveFile file(path);
    auto fail = [&](const QString &why) {
        file.cancelWriting();
        if (error)
            *error = why;
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    QString why;
    if (!writeAll(file.handle(), bytes, &why))
        return fail(why);
    // A file system that allocates late reports a full disk only at sync.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return fail(systemReason(errno));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace kv20
