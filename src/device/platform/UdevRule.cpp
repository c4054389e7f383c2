#include "device/platform/UdevRule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef KV20_SOURCE_DIR
#define KV20_SOURCE_DIR ""
#endif

namespace kv20 {

QString UdevRule::shippedPath() {
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        candidates << QDir(dir).filePath(QStringLiteral("../lib/udev/rules.d/") + QLatin1String(kName));
    }
    candidates << QStringLiteral(KV20_SOURCE_DIR "/packaging/linux/") + QLatin1String(kName);
    for (const QString &candidate : candidates)
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    return candidates.last();
}

QString UdevRule::installCommand() {
    return QStringLiteral("sudo install -m 0644 %1 /etc/udev/rules.d/%2 && sudo udevadm control --reload-rules && "
                          "sudo udevadm trigger --subsystem-match=hidraw")
        .arg(shippedPath(), QLatin1String(kName));
}

QStringList UdevRule::installArguments() {
    const QString script = QStringLiteral("install -m 0644 \"$1\" /etc/udev/rules.d/%1 && udevadm control --reload-rules "
                                          "&& udevadm trigger --subsystem-match=hidraw")
                               .arg(QLatin1String(kName));
    // The rule's path travels as a positional argument, never inside the script text.
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, QStringLiteral("kv20-udev"), shippedPath()};
}

} // namespace kv20
