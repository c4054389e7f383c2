// The single-instance lock between copies of the program: where its socket lives (only in a
// directory of this user that is closed to everyone else), that both ends deal only with the same
// user, and how much one hand-over may carry.
#include "shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv20;

namespace {

// Looks up the account name of the effective user id, the one new files belong to, and falls back
// to the bare number when the user database has no entry. The fallback rows of
// onlyAnOwnPrivateRuntimeDirectoryIsUsed build runtime-<user> from it, so it has to give the same
// name as the code under test.
QString userName() {
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QFile::decodeName(entry->pw_name) : QString::number(::geteuid());
}

// A fresh UUID for each call, written as 32 hex digits without braces or dashes, keeps a test from
// meeting the socket of another test or of a copy that is really running.
QString uniqueName() {
    return QStringLiteral("kv20-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// A directory as a session's runtime directory is: this user's, closed to everyone else.
QString ownerOnlyDirectory(const QString &path) {
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old state is read in the initialiser list, before qputenv overwrites it. The environment
    // belongs to the whole process, so two objects for one variable must end in reverse order, or
    // end one before the next begins.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        // qgetenv returns an empty array both for an unset and for an empty variable; m_had tells
        // them apart, so a variable that was absent is removed again.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// A listener of another user: a forked child binds the socket path, becomes `uid`, listens and
// reports through a pipe how many bytes it was sent. Needs root, as the tests have in CI.
class ForeignListener {
public:
    // Returns only after the child has reported that it listens, or has failed; callers check
    // isListening(). The address is built before the fork because encoding the path allocates
    // memory, which the child must not do.
    ForeignListener(const QString &socketPath, uid_t uid) {
        const QByteArray path = QFile::encodeName(socketPath);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a short fixed array; qstrncpy stops at its size and always ends it with a
        // zero byte.
        qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
        int report[2];
        if (::pipe(report) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls from here on: the parent's other threads do not exist here.
            ::close(report[0]);
            // The order matters. The path is bound while still root, since the other user may not
            // write into a 0700 directory; the group changes before the user, because afterwards
            // the right to change it is gone; listen comes last, because a connecting peer is
            // shown the credentials that held at listen.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
                ::setgid(uid) != 0 || ::setuid(uid) != 0 || ::listen(fd, 4) != 0)
                ::_exit(1);
            // Sent only after listen succeeded. On a failure above, the child exits without it,
            // the pipe closes and the parent's read returns 0 instead of waiting.
            const char ready = 'r';
            (void)!::write(report[1], &ready, 1);
            pollfd waiting{fd, POLLIN, 0};
            long received = -1;
            // Waits at most ten seconds for a connection. Without one, received stays -1, which
            // differs from the 0 of a peer that connected and sent nothing.
            if (::poll(&waiting, 1, 10000) == 1) {
                const int peer = ::accept(fd, nullptr, nullptr);
                char buffer[4096];
                received = 0;
                // Counts until the peer closes (0) or the read fails (-1); the content itself is
                // thrown away.
                for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;)
                    received += n;
            }
            (void)!::write(report[1], &received, sizeof received);
            ::_exit(0);
        }
        ::close(report[1]);
        m_report = report[0];
        char ready = 0;
        m_listening = m_pid > 0 && ::read(m_report, &ready, 1) == 1 && ready == 'r';
    }
    // Killing is harmless for a child that has already exited, as its id stays reserved until
    // waitpid collects it. After received() has collected it, m_pid is -1 and nothing is
    // signalled.
    ~ForeignListener() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_report >= 0)
            ::close(m_report);
    }
    bool isListening() const { return m_listening; }
    // The bytes the listener was sent before the connection closed; -1 if nobody connected.
    long received() {
        // Blocks until the child writes its count, and works once, since the count is written
        // once. A pipe that ends early gives -2 and leaves the child for the destructor to
        // collect.
        long count = -1;
        if (::read(m_report, &count, sizeof count) != sizeof count)
            return -2;
        ::waitpid(m_pid, nullptr, 0);
        // The id may now be given to a new process, so the destructor must not signal it.
        m_pid = -1;
        return count;
    }

private:
    pid_t m_pid = -1;
    int m_report = -1;
    bool m_listening = false;
};

} // namespace

// Running copies live on the test's own thread and are served by its event loop, which the QTRY
// macros keep turning. A hand-over that expects an answer therefore runs on a second thread;
// called directly, it would hold up the loop that has to answer it.
class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void socketLivesInTheSessionsRuntimeDirectory() {
        QTemporaryDir sessions;
        const QString one = ownerOnlyDirectory(sessions.filePath(QStringLiteral("one")));
        const QString two = ownerOnlyDirectory(sessions.filePath(QStringLiteral("two")));
        const QString name = uniqueName();

        // Held by pointer so that this session's environment can end halfway while `first` goes on
        // listening.
        auto firstSession = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", QFile::encodeName(one));
        SingleInstance first(name);
        QVERIFY2(first.serverName().startsWith(one + QLatin1Char('/')), qPrintable(first.serverName()));
        QVERIFY(first.listen());
        QVERIFY(QFileInfo::exists(first.serverName()));
        firstSession.reset();

        // The same user in another desktop session gets a copy of its own.
        ScopedEnv secondSession("XDG_RUNTIME_DIR", QFile::encodeName(two));
        SingleInstance second(name);
        // XDG_RUNTIME_DIR names the second directory by now, so this also requires that `first`
        // keeps the path it was created with.
        QVERIFY(second.serverName() != first.serverName());
        QVERIFY2(second.serverName().startsWith(two + QLatin1Char('/')), qPrintable(second.serverName()));
        QSignalSpy handedOver(&first, &SingleInstance::secondStart);
        QVERIFY(!second.handOverToRunningCopy({QStringLiteral("kv20")}, QDir::currentPath()));
        QVERIFY(second.listen());
        QCOMPARE(handedOver.count(), 0);
    }

    // Five kinds of directory for each of the two places, plus one that is missing, make eleven
    // rows. A refusal is the exact end of unavailableReason(), following the path and a space.
    void onlyAnOwnPrivateRuntimeDirectoryIsUsed_data() {
        QTest::addColumn<bool>("fromEnvironment"); // XDG_RUNTIME_DIR, or runtime-<user> in the temporary directory
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal"); // empty: the directory is used
        for (const bool fromEnvironment : {true, false}) {
            const char *where = fromEnvironment ? "XDG_RUNTIME_DIR" : "runtime-<user>";
            QTest::addRow("%s: own, 0700", where) << fromEnvironment << "0700" << QString();
            QTest::addRow("%s: own, 0755", where) << fromEnvironment << "0755"
                                                  << "has mode 0755, not 0700";
            QTest::addRow("%s: own, 0770", where) << fromEnvironment << "0770"
                                                  << "has mode 0770, not 0700";
            QTest::addRow("%s: a symbolic link to an own 0700 directory", where) << fromEnvironment << "symlink"
                                                                                 << "is a symbolic link";
            QTest::addRow("%s: another user's, 0700", where) << fromEnvironment << "foreign"
                                                             << "belongs to user 65534";
        }
        QTest::newRow("runtime-<user>: missing, made 0700") << false << "missing" << QString();
    }
    void onlyAnOwnPrivateRuntimeDirectoryIsUsed() {
        QFETCH(bool, fromEnvironment);
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        if (kind == QLatin1String("foreign") && ::geteuid() != 0)
            QSKIP("needs root to give a directory to another user");
        QTemporaryDir temporary;
        const QString runtime = fromEnvironment ? temporary.filePath(QStringLiteral("session"))
                                                : temporary.filePath(QStringLiteral("runtime-")) + userName();
        // The target would be accepted by itself, so the link alone is the reason for the refusal.
        if (kind == QLatin1String("symlink")) {
            const QString target = ownerOnlyDirectory(temporary.filePath(QStringLiteral("elsewhere")));
            QVERIFY(QFile::link(target, runtime));
        } else if (kind != QLatin1String("missing")) {
            QVERIFY(QDir().mkpath(runtime));
            // The row's text is read as octal, so "0755" becomes mode 0755. A foreign directory
            // gets the correct 0700, leaving its owner as the only thing wrong. chmod sets the
            // mode exactly, whereas what mkpath leaves depends on the umask.
            const mode_t mode = kind == QLatin1String("foreign") ? 0700 : mode_t(kind.toUInt(nullptr, 8));
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), mode), 0);
            if (kind == QLatin1String("foreign"))
                QCOMPARE(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
        }
        ScopedEnv session("XDG_RUNTIME_DIR", fromEnvironment ? QFile::encodeName(runtime) : QByteArray());
        // Sends the runtime-<user> fallback into the test's directory instead of the machine's
        // real temporary one. Both variables must be set before the instance is created.
        ScopedEnv temp("TMPDIR", QFile::encodeName(temporary.path()));

        SingleInstance instance(uniqueName());
        if (refusal.isEmpty()) {
            QVERIFY2(instance.isAvailable(), qPrintable(instance.unavailableReason()));
            QVERIFY2(instance.serverName().startsWith(runtime + QLatin1Char('/')), qPrintable(instance.serverName()));
            struct stat status {};
            // lstat looks at the entry itself and does not follow a link. The mask drops the file
            // type and keeps the permission and special bits: 040700 becomes 0700.
            QCOMPARE(::lstat(QFile::encodeName(runtime).constData(), &status), 0);
            QCOMPARE(status.st_mode & 07777, mode_t(0700));
            QVERIFY(instance.listen());
            return;
        }
        QVERIFY(!instance.isAvailable());
        QCOMPARE(instance.serverName(), QString());
        QCOMPARE(instance.unavailableReason(), runtime + QLatin1Char(' ') + refusal);
        // No socket anywhere: no hand-over, no listening, and nothing was made in the directory.
        QVERIFY(!instance.handOverToRunningCopy({QStringLiteral("kv20")}, QStringLiteral("/")));
        QVERIFY(!instance.listen());
        // Sockets are listed only with QDir::System; without it a leftover socket would go
        // unnoticed.
        QCOMPARE(QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
    }

    void listenerOfAnotherUserGetsNothing() {
        if (::geteuid() != 0)
            QSKIP("needs root to run a listener as another user");
        QTemporaryDir runtime;
        ScopedEnv session("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString name = uniqueName();
        // Created first because its serverName() tells the squatter which path to occupy.
        SingleInstance start(name);
        ForeignListener squatter(start.serverName(), 65534);
        QVERIFY(squatter.isListening());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("held by another user")));
        QVERIFY(!start.handOverToRunningCopy({QStringLiteral("kv20"), QStringLiteral("--secret")},
                                             QStringLiteral("/home/someone/private")));
        // Zero rather than -1: the start did connect, saw whose listener it was and closed without
        // writing its arguments or directory.
        QCOMPARE(squatter.received(), 0L);
        // It starts as the first copy instead, on a socket of its own.
        QVERIFY(start.listen());
        SingleInstance later(name);
        QSignalSpy handedOver(&start, &SingleInstance::secondStart);
        bool tookIt = false;
        // A jthread joins when it goes out of scope, so a failed check that returns early does not
        // end the program over a running thread.
        std::jthread second(
            [&] { tookIt = later.handOverToRunningCopy({QStringLiteral("kv20")}, QStringLiteral("/")); });
        QTRY_COMPARE(handedOver.count(), 1);
        second.join();
        QVERIFY(tookIt);
    }

    void handOverNeedsTheSameUserAtBothEnds_data() {
        QTest::addColumn<bool>("serverRefuses");
        QTest::newRow("the running copy refuses a peer of another user") << true;
        QTest::newRow("a later start refuses a listener of another user") << false;
    }
    void handOverNeedsTheSameUserAtBothEnds() {
        QFETCH(bool, serverRefuses);
        const QString name = uniqueName();
        // Any other id will do. setOwner only changes which user one end expects, so this test
        // needs no root and no second account.
        const uid_t someoneElse = ::geteuid() + 1;
        SingleInstance first(name);
        QVERIFY(first.listen());
        QSignalSpy handedOver(&first, &SingleInstance::secondStart);
        SingleInstance later(name);
        (serverRefuses ? first : later).setOwner(someoneElse);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("another user")));

        // `done` is set after tookIt and read before it, which makes the plain bool readable here
        // without a join. tookIt starts true, so only a real refusal can turn it false.
        std::atomic<bool> done = false;
        bool tookIt = true;
        std::jthread refused([&] {
            tookIt = later.handOverToRunningCopy({QStringLiteral("refused")}, QStringLiteral("/"));
            done = true;
        });
        QTRY_VERIFY(done.load());
        QVERIFY(!tookIt);

        // The next hand-over of the right user is the first one that arrives.
        first.setOwner(::geteuid());
        // A new object, because in the second row `later` still expects the wrong user. A count of
        // one holding "accepted" shows that "refused" was never announced.
        SingleInstance right(name);
        std::jthread accepted([&] { right.handOverToRunningCopy({QStringLiteral("accepted")}, QStringLiteral("/")); });
        QTRY_COMPARE(handedOver.count(), 1);
        QCOMPARE(handedOver[0][0].toStringList(), QStringList{QStringLiteral("accepted")});
    }

    void handOverWithoutALineEndIsCutOff() {
        const QString name = uniqueName();
        SingleInstance first(name);
        QVERIFY(first.listen());
        QSignalSpy handedOver(&first, &SingleInstance::secondStart);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("dropped a hand-over longer than")));
        QLocalSocket flood;
        flood.connectToServer(first.serverName());
        QVERIFY(flood.waitForConnected(1000));
        // One byte more than allowed and no line end: the running copy has to close the connection
        // instead of collecting further bytes.
        flood.write(QByteArray(SingleInstance::kMaxMessageBytes + 1, 'a'));
        QTRY_COMPARE(flood.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(handedOver.count(), 0);
    }

    void longArgumentsStillBringTheWindowBack_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("arrive");
        QTest::newRow("within the limit: handed over whole") << 100 * 1024 << true;
        // The argument alone is as long as the whole limit, so with the rest of the message around
        // it the hand-over goes over.
        QTest::newRow("over the limit: handed over without arguments")
            << int(SingleInstance::kMaxMessageBytes) << false;
    }
    void longArgumentsStillBringTheWindowBack() {
        QFETCH(int, length);
        QFETCH(bool, arrive);
        const QString name = uniqueName();
        SingleInstance first(name);
        QVERIFY(first.listen());
        QSignalSpy handedOver(&first, &SingleInstance::secondStart);
        const QStringList arguments{QStringLiteral("kv20"), QString(length, QLatin1Char('x'))};
        bool tookIt = false;
        std::jthread second([&] {
            SingleInstance later(name);
            tookIt = later.handOverToRunningCopy(arguments, QStringLiteral("/here"));
        });
        QTRY_COMPARE(handedOver.count(), 1);
        second.join();
        QVERIFY(tookIt);
        // Over the limit the argument list arrives empty, but the signal and the working directory
        // still come through.
        QCOMPARE(handedOver[0][0].toStringList(), arrive ? arguments : QStringList());
        QCOMPARE(handedOver[0][1].toString(), QStringLiteral("/here"));
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)

#include "test_singleinstance.moc"
