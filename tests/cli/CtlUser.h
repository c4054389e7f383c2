#pragma once

// kv20ctl run as a process the way scripts run it, by one user whose configuration directory is
// a fresh temporary one. Each process has a virtual mouse of its own; what carries over from one
// run to the next is that user's store.
#include "profiles/Profile.h"
#include "storage/KeyValueStore.h"
#include "support/Frames.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace kv20::test {

inline const QString kProfilesKey = QStringLiteral("tv_mouse_profiles_Gaming Mouse KV20");
inline const QString kMacrosKey = QStringLiteral("macro_Gaming Mouse KV20");

struct CtlRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QString describe() const {
        return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
            .arg(exitCode)
            .arg(QString::fromUtf8(out), QString::fromUtf8(err));
    }
    // The output frames of a --trace run, each as its bytes.
    QList<QByteArray> written() const {
        QList<QByteArray> frames;
        for (const QByteArray &line : err.split('\n'))
            if (line.startsWith("> "))
                frames.append(QByteArray::fromHex(line.mid(2).replace(' ', "")));
        return frames;
    }
    // The lines kv20ctl itself wrote to standard error (the device layer's log aside).
    QList<QByteArray> ownErrorLines() const {
        QList<QByteArray> lines;
        for (const QByteArray &line : err.split('\n'))
            if (line.startsWith("kv20ctl: "))
                lines.append(line);
        return lines;
    }
};

// The written frames of a --trace run whose command byte (position 2 of a report-id-0 frame) is
// `command`.
inline QList<QByteArray> commandFrames(const CtlRun &run, int command) {
    QList<QByteArray> frames;
    for (const QByteArray &f : run.written())
        if (f.size() > 2 && f[0] == 0 && quint8(f[2]) == command)
            frames.append(f);
    return frames;
}

class UserConfig {
public:
    static constexpr int kRunTimeoutMs = 30000;

    QString storePath() const { return m_dir.filePath(QStringLiteral("kv20/store.json")); }
    QByteArray storeFile() const {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::optional<QString> stored(const QString &key) const { return KeyValueStore(storePath()).value(key); }
    std::optional<ProfileList> profiles() const {
        const auto text = stored(kProfilesKey);
        return text ? profileListFromJsonText(*text) : std::nullopt;
    }
    Profile activeProfile() const {
        for (const Profile &p : profiles().value_or(ProfileList{}))
            if (p.active)
                return p;
        return {};
    }
    QString file(const QString &name, const QByteArray &content) const {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A run against a healthy virtual mouse on the cable.
    CtlRun run(const QStringList &args) const { return runWith(QStringLiteral("cable"), args); }
    // A run against the virtual mouse `virtualSetup` (KIND[,FAULT...]).
    CtlRun runWith(const QString &virtualSetup, const QStringList &args) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KV20CTL_PATH), QStringList{QStringLiteral("--virtual=") + virtualSetup} + args);
        CtlRun r;
        r.finished = process.waitForFinished(kRunTimeoutMs) && process.exitStatus() == QProcess::NormalExit;
        if (!r.finished)
            process.kill();
        r.exitCode = process.exitCode();
        r.out = process.readAllStandardOutput();
        r.err = process.readAllStandardError();
        return r;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace kv20::test
