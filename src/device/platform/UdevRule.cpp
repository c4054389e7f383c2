/*
 * Works out the command line that installs the shipped udev rule. installCommand first looks for a
 * helper that passes the ownership and mode checks and puts pkexec before it; failing that, it
 * finds the rule file and builds a sudo sequence around its path. Paths go through shellQuote
 * before they enter a command. Nothing here runs a command: the functions look at files and return
 * text.
 */
#include "device/platform/UdevRule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#ifndef KV20_SOURCE_DIR
#define KV20_SOURCE_DIR ""
#endif
#ifndef KV20_GRANT_HELPER
#define KV20_GRANT_HELPER ""
#endif

namespace kv20 {

QString UdevRule::shippedPath() {
    QStringList candidates;
    // applicationDirPath() needs an application object, so without one just the source tree copy
    // is tried.
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        candidates << QDir(dir).filePath(QStringLiteral("../lib/udev/rules.d/") + QLatin1String(kName));
    }
    candidates << QStringLiteral(KV20_SOURCE_DIR "/packaging/linux/") + QLatin1String(kName);
    for (const QString &candidate : candidates)
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    // No candidate exists, so the source tree path is returned although there is no file behind
    // it.
    return candidates.last();
}

QString UdevRule::helperPath() {
    return QStringLiteral(KV20_GRANT_HELPER);
}

bool UdevRule::isTrustedHelper(const QString &path) {
    if (!QDir::isAbsolutePath(path))
        return false;
    struct stat file {};
    // lstat looks at the path itself, so a link fails S_ISREG; the parent directory below is read
    // with stat, which follows links.
    if (::lstat(QFile::encodeName(path).constData(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != 0 ||
        (file.st_mode & (S_IWGRP | S_IWOTH)) || !(file.st_mode & S_IXUSR))
        return false;
    struct stat directory {};
    const QByteArray parent = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::stat(parent.constData(), &directory) == 0 && S_ISDIR(directory.st_mode) && directory.st_uid == 0 &&
           !(directory.st_mode & (S_IWGRP | S_IWOTH));
}

QString UdevRule::installedHelper() {
    const QString path = helperPath();
    return isTrustedHelper(path) ? path : QString();
}

QString UdevRule::shellQuote(const QString &word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    // Inside single quotes nothing is special; a quote itself ends the quoting, is escaped, and
    // the quoting starts again.
    QString quoted = word;
    // For example, it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString UdevRule::installCommand() {
    const QString helper = installedHelper();
    if (!helper.isEmpty())
        return QStringLiteral("pkexec ") + shellQuote(helper);
    return installCommandFor(shippedPath());
}

QString UdevRule::installCommandFor(const QString &rulePath) {
    // Both values go in through one arg() call, so a %2 inside the path is not taken for a
    // placeholder.
    return QStringLiteral("sudo install -m 0644 %1 /etc/udev/rules.d/%2 && sudo udevadm control --reload-rules && "
                          "sudo udevadm trigger --subsystem-match=hidraw")
        .arg(shellQuote(rulePath), QLatin1String(kName));
}

} // namespace kv20
