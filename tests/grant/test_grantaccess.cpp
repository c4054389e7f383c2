// Granting access to the mouse: the privileged helper installs exactly the packaged rule, only a
// helper that root alone can change is ever run, and the command shown for pasting into a terminal
// passes every path as one word and runs nothing else.
#include "device/platform/UdevRule.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace kv20;

namespace {

// Runs a pasted command line in a POSIX shell with sudo standing in as a recorder: each call's
// arguments come back as one list.
QList<QStringList> runPasted(const QString &command, const QTemporaryDir &dir) {
    const QString log = dir.filePath(QStringLiteral("sudo.log"));
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The log's path travels in the environment rather than in the script text, so it needs no
    // quoting of its own.
    env.insert(QStringLiteral("KV20_SUDO_LOG"), log);
    shell.setProcessEnvironment(env);
    // A relative "touch MARKER" that escapes its quoting leaves its file in the temporary folder,
    // where the caller looks for it.
    shell.setWorkingDirectory(dir.path());
    // A shell function takes precedence over the sudo program, so nothing here runs with raised
    // rights. printf repeats its format for each argument, which ends every one with a NUL, a byte
    // no argument can hold; octal 036 then closes the call. "sudo udevadm trigger" is logged as
    // udevadm, NUL, trigger, NUL, 036.
    const QString recorder = QStringLiteral(
        "sudo() { printf '%s\\0' \"$@\" >> \"$KV20_SUDO_LOG\"; printf '\\036' >> \"$KV20_SUDO_LOG\"; }\n");
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), recorder + command});
    // A timeout, a failing command line or a missing log all give an empty list, which the
    // caller's comparison with the first expected call turns into a test failure.
    if (!shell.waitForFinished(10000) || shell.exitCode() != 0)
        return {};
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> calls;
    for (const QByteArray &record : file.readAll().split('\036')) {
        // The separator after the last call leaves one empty piece at the end of the split.
        if (record.isEmpty())
            continue;
        QStringList arguments;
        // The last argument's NUL is cut off first, or the split would add an empty argument to
        // each call.
        for (const QByteArray &argument : record.chopped(1).split('\0'))
            arguments << QString::fromUtf8(argument);
        calls << arguments;
    }
    return calls;
}

} // namespace

class GrantAccessTest : public QObject {
    Q_OBJECT

private slots:
    // Compares the built helper's output with the packaged file byte for byte, so a change to
    // either one alone, even in white space, fails here.
    void helperWritesThePackagedRule() {
        QFile packaged(QStringLiteral(KV20_SOURCE_DIR "/packaging/linux/70-kv20.rules"));
        QVERIFY(packaged.open(QIODevice::ReadOnly));
        QProcess helper;
        helper.start(QStringLiteral(KV20_GRANT_HELPER_BUILD), {QStringLiteral("--print-rule")});
        QVERIFY(helper.waitForFinished(10000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(helper.readAllStandardOutput(), packaged.readAll());
    }

    // Each row is a path that a shell would split, expand or execute if it were left unquoted or
    // badly quoted. The rows with MARKER also leave a file behind when part of the path runs as a
    // command.
    void pastedCommandKeepsEveryPathOneWord_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/usr/lib/udev/rules.d/70-kv20.rules";
        QTest::newRow("spaces") << "/home/a b/My  Builds/70-kv20.rules";
        QTest::newRow("semicolon") << "/tmp/x; touch MARKER; echo /70-kv20.rules";
        QTest::newRow("single quote") << "/home/o'neil/it's/70-kv20.rules";
        QTest::newRow("command substitution") << "/tmp/$(touch MARKER)/70-kv20.rules";
        QTest::newRow("backquotes") << "/tmp/`touch MARKER`/70-kv20.rules";
        QTest::newRow("variables and globs") << "/tmp/$HOME/${PATH}/*/?/70-kv20.rules";
        QTest::newRow("double quotes and backslash") << "/tmp/\"a\\\"/\\n/70-kv20.rules";
        QTest::newRow("and, or, pipe, redirect") << "/tmp/a && touch MARKER || b | c > MARKER/70-kv20.rules";
        QTest::newRow("line feed") << "/tmp/a\ntouch MARKER\n/70-kv20.rules";
        QTest::newRow("quote right after a quote") << "/tmp/''\\''/70-kv20.rules";
        // A path holding %1 or %2 would be altered if it were put in first and a later arg() call
        // then filled its placeholders.
        QTest::newRow("arg placeholders") << "/tmp/%1/%2/70-kv20.rules";
        // The shell expands a tilde only at the start of a word, hence a path without a leading
        // slash.
        QTest::newRow("leading tilde and hash") << "~root/#x/70-kv20.rules";
        QTest::newRow("not ASCII") << "/home/zoë/下载/70-kv20.rules";
    }
    void pastedCommandKeepsEveryPathOneWord() {
        QFETCH(QString, path);
        QTemporaryDir dir;
        const QList<QStringList> calls = runPasted(UdevRule::installCommandFor(path), dir);
        const QString target = QStringLiteral("/etc/udev/rules.d/70-kv20.rules");
        // value() gives an empty list for a call that was not recorded, so a short log fails the
        // comparison instead of reading out of range.
        QCOMPARE(calls.value(0),
                 (QStringList{QStringLiteral("install"), QStringLiteral("-m"), QStringLiteral("0644"), path, target}));
        QCOMPARE(calls.value(1),
                 (QStringList{QStringLiteral("udevadm"), QStringLiteral("control"), QStringLiteral("--reload-rules")}));
        QCOMPARE(calls.value(2), (QStringList{QStringLiteral("udevadm"), QStringLiteral("trigger"),
                                              QStringLiteral("--subsystem-match=hidraw")}));
        QCOMPARE(calls.size(), 3);
        // The log shows only what went through sudo; a command that ran without it is noticed by
        // the file it leaves.
        QVERIFY2(!QFileInfo::exists(dir.filePath(QStringLiteral("MARKER"))), "the pasted line ran a command");
    }

    void onlyARootOwnedHelperIsTrusted_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("root's, 0755, in root's 0755 folder") << "good" << true;
        QTest::newRow("group may write it") << "group-writable" << false;
        QTest::newRow("anyone may write it") << "world-writable" << false;
        QTest::newRow("not executable") << "not-executable" << false;
        QTest::newRow("another user's") << "foreign" << false;
        QTest::newRow("its folder is open to everyone") << "open-folder" << false;
        QTest::newRow("a link to a good one") << "link" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("relative path") << "relative" << false;
    }
    // Builds a root-owned helper in a root-owned folder, then spoils one property according to the
    // row, so that a refusal can be traced to that property.
    void onlyARootOwnedHelperIsTrusted() {
        if (::geteuid() != 0)
            QSKIP("the files must belong to root");
        QFETCH(QString, kind);
        QFETCH(bool, trusted);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("libexec"));
        QVERIFY(QDir().mkdir(folder));
        // The hex digits of QFile::Permissions stand for owner, current user, group and others,
        // with 4, 2 and 1 for read, write and execute: 0x7755 is mode 0755.
        QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7755)));
        const QString good = QDir(folder).filePath(QStringLiteral("good"));
        {
            QFile file(good);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
        }
        QVERIFY(QFile::setPermissions(good, QFile::Permissions(0x7755)));
        // The kind doubles as the file name. "good" is thus the file made above, while "missing"
        // matches no branch below and names a file that is never created.
        QString path = QDir(folder).filePath(kind);
        if (kind == QLatin1String("good")) {
        } else if (kind == QLatin1String("group-writable") || kind == QLatin1String("world-writable") ||
                   kind == QLatin1String("not-executable") || kind == QLatin1String("foreign")) {
            // The copy is made by root and so belongs to root; only the mode, or for "foreign" the
            // owner, sets it apart from the good file.
            QVERIFY(QFile::copy(good, path));
            const QFile::Permissions mode = kind == QLatin1String("group-writable")   ? QFile::Permissions(0x7775)
                                            : kind == QLatin1String("world-writable") ? QFile::Permissions(0x7757)
                                            : kind == QLatin1String("not-executable") ? QFile::Permissions(0x6644)
                                                                                      : QFile::Permissions(0x7755);
            QVERIFY(QFile::setPermissions(path, mode));
            if (kind == QLatin1String("foreign"))
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        } else if (kind == QLatin1String("open-folder")) {
            // The helper itself stays as it was, but whoever may write to its folder could replace
            // it.
            path = good;
            QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7777)));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(good, path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
            QVERIFY(QFile::setPermissions(path, QFile::Permissions(0x7755)));
        } else if (kind == QLatin1String("relative")) {
            // This names the very file that the "good" row accepts, so only the form of the path
            // differs.
            path = QDir::current().relativeFilePath(good);
        }
        QCOMPARE(UdevRule::isTrustedHelper(path), trusted);
    }
};

QTEST_GUILESS_MAIN(GrantAccessTest)

#include "test_grantaccess.moc"
