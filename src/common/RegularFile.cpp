#include "common/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kv20 {

namespace {
QString notRegular(const QString &path) {
    return QStringLiteral("%1 is not a regular file").arg(path);
}
QString tooLarge(const QString &path, qint64 maxSize) {
    return QStringLiteral("%1 is larger than %2").arg(path, QLocale::c().formattedDataSize(maxSize, 0));
}
} // namespace

Result<QByteArray> RegularFile::read(const QString &path, qint64 maxSize) {
#ifdef Q_OS_UNIX
    // Without O_NONBLOCK, opening a FIFO for reading waits for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Failure{QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Failure{notRegular(path)};
    }
    // A regular file never blocks; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Failure{QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    }
#else
    if (!QFileInfo(path).isFile())
        return Failure{notRegular(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
#endif
    // One byte past the limit tells a file at the limit from a larger one, even when the file
    // grows while it is read.
    const QByteArray content = file.read(maxSize + 1);
    if (file.error() != QFileDevice::NoError)
        return Failure{QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    if (content.size() > maxSize)
        return Failure{tooLarge(path, maxSize)};
    return content;
}

} // namespace kv20
