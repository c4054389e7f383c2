#pragma once

// A tmpfs of a few pages mounted over a directory for one test, filled to the last byte on
// request: the full disk a user meets. Mounting needs root (CI runs as root); tests skip without.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/mount.h>

namespace kv20::test {

struct FullDisk {
    QString dir;
    bool mounted = false;

    explicit FullDisk(QString where) : dir(std::move(where)) {
        QDir().mkpath(dir);
        mounted = ::mount("kv20test", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~FullDisk() {
        if (mounted)
            ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    QString filler() const { return dir + QStringLiteral("/filler"); }
    // Fills every free byte; with `room`, gives that many bytes back afterwards.
    bool fill(qint64 room = 0) const {
        QFile file(filler());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(512, 'f');
        while (file.write(block) > 0) {
        }
        file.close();
        return room == 0 || QFile::resize(filler(), QFileInfo(filler()).size() - room);
    }
    void makeRoom() const { QFile::remove(filler()); }
};

} // namespace kv20::test
