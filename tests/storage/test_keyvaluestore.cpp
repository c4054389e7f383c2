// The per-user key-value store on files in a temporary directory: texts survive into a second
// store object, damaged files are set aside with their bytes intact, and writes leave nothing but
// the store file behind.

#include "storage/KeyValueStore.h"
#include "storage/StoreLock.h"
#include "support/FullDisk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QSysInfo>

#include <cerrno>
#include <cstring>

using namespace kv20;
using kv20::test::FullDisk;

namespace {

// Reads only the start, as some files here are over 64 MiB. A file that cannot be opened gives a
// marker with its path instead of an empty array, so it is not mistaken for an empty file.
QByteArray readHead(const QString &path, qint64 length = 4096) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<cannot open ") + path.toUtf8() + '>';
    return file.read(length);
}

// A failed check leaves only this helper: the test is marked as failed, but its caller runs on.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Stands for a missing value in comparisons, so that it cannot pass for a stored empty text.
const QString kAbsent = QStringLiteral("<absent>");
QString shown(const std::optional<QString> &value) {
    return value.value_or(kAbsent);
}

// Past the size the store accepts; the tail stays sparse so the file costs nothing on disk.
constexpr qint64 kHugeSize = 64 * 1024 * 1024 + 1;

// Starts from this process's environment, so the child runs under the same conditions.
// KV20_STORE_CHILD is what makes main() take the childMain() path, and its value selects the role.
QProcessEnvironment childEnvironment(const QString &mode, const QString &path) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV20_STORE_CHILD"), mode);
    env.insert(QStringLiteral("KV20_STORE_CHILD_PATH"), path);
    return env;
}

// To be called just before the action that warns. It covers one message, and the test fails if
// that message does not come.
void expectBusyWarning() {
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot write the settings store.*holds")));
}

void expectSetAsideWarning() {
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be read.*kept as")));
}

} // namespace

class TestKeyValueStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set by init() before each test function and each data row; the directory around it starts
    // empty.
    QString m_path;

private slots:
    // Test mode and the redirected instance path keep the run away from the settings of the user
    // who starts it.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        KeyValueStore::setInstancePath(m_dir.filePath(QStringLiteral("instance.json")));
    }

    // Builds a directory from the function and row names, for example
    // unreadableFileIsSetAside-not_JSON; without a row the name ends in the dash. Tests that list
    // the directory or count set-aside files rely on finding nothing from another row there.
    void init() {
        const QString dir = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + '-' +
                                           QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(dir));
        m_path = dir + QStringLiteral("/store.json");
    }

    // The inner block destroys the first store before the second is created, so the values
    // compared below must have come from the file. The texts hold quotes, a backslash, line breaks
    // and characters outside ASCII, which would show a mistake in escaping or encoding.
    void roundTripAcrossStoreObjects() {
        const QString json = QStringLiteral("[{\"name\":\"a\\\"b\",\"n\":[1,2]}]");
        const QString unicode = QStringLiteral("板载配置 — Встроеная «ü» 🖱\n\ttab");
        {
            KeyValueStore first(m_path);
            QVERIFY(first.setValue(QStringLiteral("json"), json));
            QVERIFY(first.setValue(QStringLiteral("unicode"), unicode));
            QVERIFY(first.setValue(QStringLiteral("empty"), QString()));
            QVERIFY(first.setValue(QStringLiteral("with.dot and space"), QStringLiteral("x")));
            QVERIFY(first.setValue(QStringLiteral("overwritten"), QStringLiteral("old")));
            QVERIFY(first.setValue(QStringLiteral("overwritten"), QStringLiteral("new")));
            QVERIFY(first.setValue(QStringLiteral("removed"), QStringLiteral("gone soon")));
            QVERIFY(first.remove(QStringLiteral("removed")));
        }
        KeyValueStore second(m_path);
        QCOMPARE(second.setAsidePath(), QString());
        QCOMPARE(shown(second.value(QStringLiteral("json"))), json);
        QCOMPARE(shown(second.value(QStringLiteral("unicode"))), unicode);
        // An empty text is a stored value, not an absent one.
        QCOMPARE(shown(second.value(QStringLiteral("empty"))), QString());
        QCOMPARE(shown(second.value(QStringLiteral("with.dot and space"))), QStringLiteral("x"));
        QCOMPARE(shown(second.value(QStringLiteral("overwritten"))), QStringLiteral("new"));
        QCOMPARE(shown(second.value(QStringLiteral("removed"))), kAbsent);
        QCOMPARE(shown(second.value(QStringLiteral("never written"))), kAbsent);

        // A second writer keeps what the first wrote.
        QVERIFY(second.setValue(QStringLiteral("later"), QStringLiteral("y")));
        // A third object reads the file again; `second` could answer from its memory even if its
        // write had dropped the other keys.
        KeyValueStore third(m_path);
        QCOMPARE(shown(third.value(QStringLiteral("json"))), json);
        QCOMPARE(shown(third.value(QStringLiteral("later"))), QStringLiteral("y"));
    }

    void missingFileStartsEmptyAndCreatesItOnWrite() {
        // The directories above the file are missing too, so the first write has to create them as
        // well.
        const QString path = QFileInfo(m_path).absolutePath() + QStringLiteral("/not/yet/there/store.json");
        KeyValueStore store(path);
        QCOMPARE(shown(store.value(QStringLiteral("language"))), kAbsent);
        QCOMPARE(store.setAsidePath(), QString());
        QVERIFY2(!QFileInfo::exists(path), "reading alone must not create the file");

        QVERIFY(store.setValue(QStringLiteral("language"), QStringLiteral("fr_FR")));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(shown(KeyValueStore(path).value(QStringLiteral("language"))), QStringLiteral("fr_FR"));
    }

    void unreadableFileIsSetAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("size");    // 0: the content as it is; else padded to this size
        QTest::addColumn<QByteArray>("pad"); // the padding byte; empty: a sparse run of zeros

        QTest::newRow("not JSON") << QByteArray("{\"language\":\"zh_CN\",") << qint64(0) << QByteArray();
        // The length is given because the text begins with a zero byte; without it the array would
        // end there and be empty.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\"a\":\"b\"}", 11) << qint64(0) << QByteArray();
        QTest::newRow("JSON array") << QByteArray("[\"language\",\"zh_CN\"]") << qint64(0) << QByteArray();
        QTest::newRow("JSON text") << QByteArray("\"language\"") << qint64(0) << QByteArray();
        QTest::newRow("empty file") << QByteArray() << qint64(0) << QByteArray();
        QTest::newRow("object then garbage")
            << QByteArray("{\"language\":\"zh_CN\"} trailing") << qint64(0) << QByteArray();
        QTest::newRow("huge with zeros") << QByteArray("{\"language\":\"zh_CN\"}") << kHugeSize << QByteArray();
        // Valid JSON, but far larger than any store this program writes.
        QTest::newRow("huge valid") << QByteArray("{\"language\":\"zh_CN\"}") << kHugeSize << QByteArray(" ");
    }

    // Brings the file to its row's size, notes its size and first bytes, and lets the constructor
    // set it aside. The kept file is compared twice, once after the move and once after the fresh
    // store has been written.
    void unreadableFileIsSetAside() {
        QFETCH(QByteArray, content);
        QFETCH(qint64, size);
        QFETCH(QByteArray, pad);
        writeFile(m_path, content);
        // Growing by resize leaves a hole that reads as zeros. Zeros after the object are not
        // valid JSON, unlike the spaces of the other huge row.
        if (size > 0 && pad.isEmpty())
            QVERIFY(QFile::resize(m_path, size));
        if (size > 0 && !pad.isEmpty()) {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::Append));
            const QByteArray chunk(1024 * 1024, pad[0]);
            // Writes 1 MiB at a time. The object is 20 bytes, so 67108865 - 20 = 67108845 bytes
            // are left: 63 full chunks and a last one of 1048557, after which `left` falls below
            // zero and the loop ends.
            for (qint64 left = size - content.size(); left > 0; left -= chunk.size())
                QVERIFY(file.write(chunk.constData(), qMin(left, qint64(chunk.size()))) > 0);
        }
        const qint64 originalSize = QFileInfo(m_path).size();
        const QByteArray head = readHead(m_path);

        // Expected before the constructor runs, since it is the constructor that reads the file
        // and moves it.
        expectSetAsideWarning();
        KeyValueStore store(m_path);

        const QString aside = store.setAsidePath();
        QVERIFY2(aside.startsWith(m_path + QStringLiteral(".unreadable-")), qPrintable(aside));
        QVERIFY2(QFileInfo::exists(aside), qPrintable(aside));
        QCOMPARE(QFileInfo(aside).size(), originalSize);
        QCOMPARE(readHead(aside), head);
        // The damaged file was moved, not copied, and nothing takes its place until the first
        // write.
        QVERIFY(!QFileInfo::exists(m_path));
        QCOMPARE(shown(store.value(QStringLiteral("language"))), kAbsent);

        // The fresh store is usable, and writing it leaves the set-aside file alone.
        QVERIFY(store.setValue(QStringLiteral("language"), QStringLiteral("ru_RU")));
        KeyValueStore reopened(m_path);
        QCOMPARE(reopened.setAsidePath(), QString());
        QCOMPARE(shown(reopened.value(QStringLiteral("language"))), QStringLiteral("ru_RU"));
        QCOMPARE(QFileInfo(aside).size(), originalSize);
        QCOMPARE(readHead(aside), head);
    }

    void secondSetAsideKeepsTheFirst() {
        // Two damaged files in quick succession (the same second) must not land on one name.
        writeFile(m_path, "first damage");
        expectSetAsideWarning();
        // The store is a temporary that is gone at the end of this statement, so the next damaged
        // file is met by a new object, as at a new start.
        const QString firstAside = KeyValueStore(m_path).setAsidePath();
        writeFile(m_path, "second damage");
        expectSetAsideWarning();
        const QString secondAside = KeyValueStore(m_path).setAsidePath();

        QVERIFY(!firstAside.isEmpty());
        QVERIFY(!secondAside.isEmpty());
        QVERIFY(firstAside != secondAside);
        QCOMPARE(readHead(firstAside), QByteArray("first damage"));
        QCOMPARE(readHead(secondAside), QByteArray("second damage"));
    }

    void storeThatCannotBeOpenedIsLeftAlone() {
        // A directory where the file should be: it cannot be read, and is neither moved nor replaced.
        QVERIFY(QDir().mkpath(m_path + QStringLiteral("/inside")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot read the settings store")));
        KeyValueStore store(m_path);
        QCOMPARE(store.setAsidePath(), QString());
        // A failed save returns false, yet the new value is kept in memory and is what value()
        // returns.
        QVERIFY(!store.setValue(QStringLiteral("language"), QStringLiteral("ru_RU")));
        // The session goes on with the value in memory.
        QCOMPARE(shown(store.value(QStringLiteral("language"))), QStringLiteral("ru_RU"));
        QVERIFY(QFileInfo(m_path).isDir());
        QVERIFY(QFileInfo::exists(m_path + QStringLiteral("/inside")));
    }

    void writesLeaveNoTemporaryFiles() {
        const QDir dir = QFileInfo(m_path).absoluteDir();
        KeyValueStore store(m_path);
        // Writes three keys in turn, so each keeps its last text: key1 from i = 19 with 1900
        // characters, key2 from i = 17 with 1700, and key0 from i = 18, which is then removed.
        for (int i = 0; i < 20; ++i)
            QVERIFY(store.setValue(QStringLiteral("key%1").arg(i % 3), QString(i * 100, QLatin1Char('x'))));
        QVERIFY(store.remove(QStringLiteral("key0")));
        // Hidden entries are listed too, so a lock file or temporary file under any name would
        // show up here.
        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"store.json"});
        KeyValueStore reopened(m_path);
        QCOMPARE(shown(reopened.value(QStringLiteral("key0"))), kAbsent);
        QCOMPARE(shown(reopened.value(QStringLiteral("key1"))), QString(1900, QLatin1Char('x')));
        QCOMPARE(shown(reopened.value(QStringLiteral("key2"))), QString(1700, QLatin1Char('x')));
    }

    void nonTextMembersAreSetAsideOnce() {
        // Seven members, of which only language and macro_X are texts. The value "[]" looks like
        // an array but is a text and has to stay.
        const QByteArray original = R"({"language":"es_ES","number":5,"object":{"a":"b"},"array":["x"],)"
                                    R"("flag":true,"nothing":null,"macro_X":"[]"})";
        writeFile(m_path, original);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("members that are not texts.*kept as")));
        KeyValueStore store(m_path);
        // The whole file is kept beside the store, and the store goes on with its texts.
        const QString aside = store.setAsidePath();
        QVERIFY2(aside.startsWith(m_path + QStringLiteral(".unreadable-")), qPrintable(aside));
        QCOMPARE(readHead(aside), original);
        QCOMPARE(shown(store.value(QStringLiteral("language"))), QStringLiteral("es_ES"));
        QCOMPARE(shown(store.value(QStringLiteral("macro_X"))), QStringLiteral("[]"));
        for (const char *key : {"number", "object", "array", "flag", "nothing"})
            QVERIFY2(!store.value(QString::fromLatin1(key)).has_value(), key);

        // The live file now holds only texts, so the next start sets nothing aside.
        KeyValueStore reopened(m_path);
        QCOMPARE(reopened.setAsidePath(), QString());
        QCOMPARE(shown(reopened.value(QStringLiteral("language"))), QStringLiteral("es_ES"));
        QCOMPARE(QFileInfo(m_path).absoluteDir().entryList({QStringLiteral("store.json.unreadable-*")}).size(), 1);
    }

    void readOnlyStoreWritesNothing() {
        writeFile(m_path, R"({"language":"fr_FR"})");
        // The time is kept as well as the content, because a rewrite with the same bytes would
        // pass a comparison of content alone.
        const QDateTime modified = QFileInfo(m_path).lastModified();
        KeyValueStore store(m_path);
        store.setReadOnly(true);
        // A read-only store reports success and changes its memory; the file stays untouched and
        // no failed write is recorded.
        QVERIFY(store.setValue(QStringLiteral("language"), QStringLiteral("ru_RU")));
        QVERIFY(store.setValue(QStringLiteral("tv_mouse_profiles_X"), QStringLiteral("[]")));
        QCOMPARE(shown(store.value(QStringLiteral("language"))), QStringLiteral("ru_RU"));
        QVERIFY(!store.hasFailedWrite());
        QCOMPARE(readHead(m_path), QByteArray(R"({"language":"fr_FR"})"));
        QCOMPARE(QFileInfo(m_path).lastModified(), modified);
    }

    void leftoverTemporaryFilesAreRemoved() {
        const QDir dir = QFileInfo(m_path).absoluteDir();
        writeFile(m_path, R"({"language":"fr_FR"})");
        // What a killed atomic write leaves, and neighbours that are not the store's own.
        writeFile(dir.filePath(QStringLiteral("store.json.Ab3xYz")), "{\"half");
        writeFile(dir.filePath(QStringLiteral("store.json.unreadable-20260101-000000")), "kept");
        writeFile(dir.filePath(QStringLiteral("other.json.Ab3xYz")), "not ours");
        KeyValueStore store(m_path);
        QVERIFY(store.setValue(QStringLiteral("language"), QStringLiteral("ru_RU")));
        QCOMPARE(dir.entryList(QDir::Files, QDir::Name),
                 (QStringList{"other.json.Ab3xYz", "store.json", "store.json.unreadable-20260101-000000"}));
    }

    void lockOfAKilledProcessDoesNotBlock() {
        writeFile(m_path, R"({"language":"fr_FR"})");
        QProcess holder;
        holder.setProcessEnvironment(childEnvironment(QStringLiteral("hold-lock"), m_path));
        holder.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(holder.waitForStarted());
        // The child prints only once it has the lock, so the kill below cannot come too early and
        // leave nothing to take over.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAll().trimmed(), QByteArray("locked"));
        QVERIFY(QFileInfo::exists(m_path + QStringLiteral(".lock")));
        // The child is killed outright and has no chance to remove its lock file, which therefore
        // stays on disk with no owner.
        holder.kill();
        QVERIFY(holder.waitForFinished());

        KeyValueStore store(m_path);
        QVERIFY(store.setValue(QStringLiteral("language"), QStringLiteral("ru_RU")));
        QCOMPARE(shown(KeyValueStore(m_path).value(QStringLiteral("language"))), QStringLiteral("ru_RU"));
        // The lock file was taken over and then removed after the change, not just ignored.
        QVERIFY(!QFileInfo::exists(m_path + QStringLiteral(".lock")));
    }

    void leftLockFileIsTakenOverAtOnce_data() {
        QTest::addColumn<QByteArray>("content");
        // A kill between creating the lock file and writing into it.
        QTest::newRow("empty") << QByteArray();
        // What a killed holder left, naming a process id that a running program (this one) has now.
        QTest::newRow("naming a process id in use again")
            << QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                   QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n' +
                   QSysInfo::machineHostName().toUtf8() + '\n';
    }
    void leftLockFileIsTakenOverAtOnce() {
        QFETCH(QByteArray, content);
        writeFile(m_path, R"({"language":"fr_FR"})");
        writeFile(m_path + QStringLiteral(".lock"), content);
        KeyValueStore store(m_path);
        // Nobody holds it, so the change needs no wait at all; a second is the most it may take.
        store.setLockWait(std::chrono::seconds(1));
        QVERIFY(store.setValue(QStringLiteral("language"), QStringLiteral("ru_RU")));
        QCOMPARE(shown(KeyValueStore(m_path).value(QStringLiteral("language"))), QStringLiteral("ru_RU"));
        QVERIFY(!QFileInfo::exists(m_path + QStringLiteral(".lock")));
    }

    // Checks both directions on one file name: first a QLockFile holder keeps the store out, then
    // a held StoreLock keeps a QLockFile out.
    void lockOfAnEarlierVersionExcludesBothWays() {
        // An earlier copy of the program holds its lock (QLockFile) on the same file name.
        writeFile(m_path, R"({"language":"fr_FR"})");
        QProcess holder;
        holder.setProcessEnvironment(childEnvironment(QStringLiteral("hold-lock"), m_path));
        holder.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(holder.waitForStarted());
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAll().trimmed(), QByteArray("locked"));
        KeyValueStore store(m_path);
        store.setLockWait(std::chrono::milliseconds(50));
        expectBusyWarning();
        QVERIFY(!store.setValue(QStringLiteral("language"), QStringLiteral("ru_RU")));
        holder.kill();
        QVERIFY(holder.waitForFinished());

        // And while this version holds it, an earlier copy finds it taken and not stale.
        StoreLock lock(m_path + QStringLiteral(".lock"));
        // No wait is allowed, so the lock file left by the killed child has to be taken over on
        // the first try.
        QCOMPARE(lock.acquire(std::chrono::milliseconds(0)), StoreLock::Outcome::Held);
        QLockFile earlier(m_path + QStringLiteral(".lock"));
        QVERIFY(!earlier.tryLock(0));
        // LockFailedError means that someone else has the lock, as opposed to a missing permission
        // or an unknown error.
        QCOMPARE(earlier.error(), QLockFile::LockFailedError);
        // QLockFile may delete a lock whose owner it believes dead. The refusal shows that it
        // takes the file written by StoreLock for that of a live process.
        QVERIFY(!earlier.removeStaleLockFile());
        lock.release();
        QVERIFY(earlier.tryLock(0));
    }

    void lockHeldLongerThanTheWaitIsNotSaved() {
        writeFile(m_path, R"({"language":"fr_FR"})");
        // Another process holds the lock for a second, then lets it go.
        QProcess holder;
        QProcessEnvironment env = childEnvironment(QStringLiteral("hold-briefly"), m_path);
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(holder.waitForStarted());
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAll().trimmed(), QByteArray("locked"));

        // A frame's wait: the change does not outwait the holder, and says so as a full disk does.
        KeyValueStore store(m_path);
        // The holder sleeps a whole second, so 16 ms run out long before the lock is free.
        store.setLockWait(std::chrono::milliseconds(16));
        QSignalSpy failures(&store, &KeyValueStore::writeFailed);
        expectBusyWarning();
        QVERIFY(!store.setValue(QStringLiteral("language"), QStringLiteral("ru_RU")));
        QCOMPARE(failures.size(), 1);
        QVERIFY2(store.lastError().contains(QStringLiteral("store.json.lock")), qPrintable(store.lastError()));
        QCOMPARE(shown(store.value(QStringLiteral("language"))), QStringLiteral("ru_RU"));
        // Once the holder has ended, the lock is free and the next change cannot fail for the same
        // reason again.
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitCode(), 0);

        // The next change saves both.
        QVERIFY(store.setValue(QStringLiteral("other"), QStringLiteral("x")));
        KeyValueStore reopened(m_path);
        QCOMPARE(shown(reopened.value(QStringLiteral("language"))), QStringLiteral("ru_RU"));
        QCOMPARE(shown(reopened.value(QStringLiteral("other"))), QStringLiteral("x"));
    }

    void backToBackWriterDoesNotStarveAnother() {
        // Another process changes the store without a pause, each change holding the lock for a
        // while, until this one is done: this one's changes each get their turn.
        writeFile(m_path, R"({"language":"fr_FR"})");
        QProcess busy;
        busy.setProcessEnvironment(childEnvironment(QStringLiteral("busy"), m_path));
        busy.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(busy.waitForStarted());
        QVERIFY(busy.waitForReadyRead(10000));
        // The child prints this inside its first change, so it holds the lock when the competition
        // begins.
        QCOMPARE(busy.readLine().trimmed(), QByteArray("writing"));

        KeyValueStore store(m_path);
        constexpr int kChanges = 5;
        for (int i = 0; i < kChanges; ++i) {
            // update() hands over the stored values under the lock and saves them when the
            // function returns true. Reading and appending in one step keeps the text the child
            // added in the meantime; a value() followed by setValue() could lose it.
            const bool saved = store.update([&](KeyValueStore::Values &values) {
                values.insert(QStringLiteral("shared"),
                              values.value(QStringLiteral("shared")) + QStringLiteral(" t%1").arg(i));
                return true;
            });
            QVERIFY2(saved, qPrintable(store.lastError()));
        }
        // The child looks for this key at the start of each change and ends when it finds it.
        QVERIFY(store.setValue(QStringLiteral("stop"), QStringLiteral("1")));
        QVERIFY(busy.waitForFinished(20000));
        QCOMPARE(busy.exitCode(), 0);
        // The child's number of saved rounds. The "writing" line was already read, so this number
        // is all that is left in its output.
        const int rounds = busy.readAll().trimmed().toInt();
        QVERIFY(rounds > 0);

        QStringList expected;
        for (int i = 0; i < kChanges; ++i)
            expected << QStringLiteral("t%1").arg(i);
        for (int i = 0; i < rounds; ++i)
            expected << QStringLiteral("b%1").arg(i);
        // The order in which the two processes got their turns is unknown, so both lists are
        // sorted. Duplicates stay in, so a change applied twice fails the comparison just as a
        // lost one does.
        QStringList shared =
            KeyValueStore(m_path).value(QStringLiteral("shared")).value_or(QString()).split(' ', Qt::SkipEmptyParts);
        shared.sort();
        expected.sort();
        QCOMPARE(shared, expected);
    }

    void processesNeverUndoEachOther() {
        // Two processes write their own keys and append to one shared key in turns, while this one
        // watches the file. Nothing is lost, and each change of the others is announced here.
        writeFile(m_path, R"({"language":"fr_FR"})");
        // Loaded before the children start, so their keys are new to it, while language is known
        // and never changes.
        KeyValueStore watcher(m_path);
        watcher.watchForChanges();
        QSet<QString> announced;
        connect(&watcher, &KeyValueStore::valueChanged, this, [&](const QString &key) { announced.insert(key); });

        constexpr int kRounds = 40;
        QList<QProcess *> children;
        // Both children are started before either is waited for, so their writes overlap.
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")}) {
            auto *child = new QProcess(this);
            QProcessEnvironment env = childEnvironment(QStringLiteral("write"), m_path);
            env.insert(QStringLiteral("KV20_STORE_CHILD_NAME"), name);
            env.insert(QStringLiteral("KV20_STORE_CHILD_ROUNDS"), QString::number(kRounds));
            child->setProcessEnvironment(env);
            child->start(QCoreApplication::applicationFilePath(), {});
            children.append(child);
        }
        for (QProcess *child : children) {
            QVERIFY(child->waitForFinished(60000));
            QCOMPARE(child->exitCode(), 0);
            // Each child saw the other's key before it finished.
            QCOMPARE(child->readAllStandardOutput().trimmed(), QByteArray("saw the other"));
        }
        KeyValueStore after(m_path);
        QCOMPARE(shown(after.value(QStringLiteral("language"))), QStringLiteral("fr_FR"));
        // Rounds count from 0, so the last value each child writes is 39.
        QCOMPARE(shown(after.value(QStringLiteral("key_a"))), QString::number(kRounds - 1));
        QCOMPARE(shown(after.value(QStringLiteral("key_b"))), QString::number(kRounds - 1));
        QStringList shared = after.value(QStringLiteral("shared")).value_or(QString()).split(' ', Qt::SkipEmptyParts);
        // 40 entries from each child make 80. The second count, after duplicates are removed,
        // shows that all 80 differ: a0 to a39 and b0 to b39.
        QCOMPARE(shared.size(), 2 * kRounds);
        shared.sort();
        shared.removeDuplicates();
        QCOMPARE(shared.size(), 2 * kRounds);

        // Waiting for the children did not run this thread's event loop; the notices about the
        // file are handled here, while the macro turns it.
        QTRY_VERIFY_WITH_TIMEOUT(announced.contains(QStringLiteral("key_a")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(announced.contains(QStringLiteral("key_b")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(announced.contains(QStringLiteral("shared")), 5000);
        // The file was rewritten many times with language unchanged; only keys whose value differs
        // may be announced.
        QVERIFY(!announced.contains(QStringLiteral("language")));
        QCOMPARE(shown(watcher.value(QStringLiteral("key_b"))), QString::number(kRounds - 1));
    }

    void fullDiskKeepsTheStore_data() {
        // Free bytes left on the small disk, where space is handed out in blocks of 4096. Three
        // blocks leave two for the new text once the lock has taken one, while 5 * 4096 = 20480
        // characters need more than five.
        QTest::addColumn<qint64>("room");
        QTest::addColumn<QString>("text");
        const QString language = QStringLiteral("ru_RU");
        QTest::newRow("no room at all") << qint64(0) << language;
        // The lock file fits, the new store text does not: the write fails only when flushed.
        QTest::newRow("room for the lock only") << qint64(4096) << language;
        // The disk fills in the middle of the text: the write stops part way.
        QTest::newRow("room for the lock and part of the text")
            << qint64(3 * 4096) << QString(5 * 4096, QLatin1Char('x'));
    }

    void fullDiskKeepsTheStore() {
        QFETCH(qint64, room);
        QFETCH(QString, text);
        FullDisk disk(QFileInfo(m_path).absolutePath() + QStringLiteral("/small"));
        if (!disk.mounted)
            QSKIP("mounting a small tmpfs needs root");
        const QString path = disk.dir + QStringLiteral("/store.json");
        {
            KeyValueStore first(path);
            // Saved while there is still room, so the disk holds a complete store that the failing
            // write could damage.
            QVERIFY(first.setValue(QStringLiteral("language"), QStringLiteral("fr_FR")));
            QVERIFY(first.setValue(QStringLiteral("tv_mouse_profiles_X"), QStringLiteral("[{\"name\":\"mine\"}]")));
        }
        const QByteArray before = readHead(path);
        // The disk is filled only after the first store is complete and its bytes are noted.
        QVERIFY(disk.fill(room));

        KeyValueStore store(path);
        QSignalSpy failures(&store, &KeyValueStore::writeFailed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot write the settings store")));
        // The change fails exactly once: one warning, one signal and a false result.
        QVERIFY(!store.setValue(QStringLiteral("language"), text));
        QVERIFY(store.hasFailedWrite());
        QCOMPARE(failures.size(), 1);
        // The system's reason, as the user can look it up.
        QCOMPARE(store.lastError(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
        // The file is as it was, with no temporary file left, and the session keeps the value.
        QCOMPARE(readHead(path), before);
        // "filler" is the file that takes up the space. A temporary file or lock left beside it
        // would make the list longer, hidden or not.
        QCOMPARE(QDir(disk.dir).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"filler", "store.json"}));
        QCOMPARE(shown(store.value(QStringLiteral("language"))), text);

        // Once there is room again, the next change saves everything.
        disk.makeRoom();
        QVERIFY(store.setValue(QStringLiteral("other"), QStringLiteral("x")));
        KeyValueStore reopened(path);
        QCOMPARE(shown(reopened.value(QStringLiteral("language"))), text);
        QCOMPARE(shown(reopened.value(QStringLiteral("tv_mouse_profiles_X"))), QStringLiteral("[{\"name\":\"mine\"}]"));
    }
};

// The test runs itself as the other processes that share a store.
static int childMain() {
    const QString mode = qEnvironmentVariable("KV20_STORE_CHILD");
    KeyValueStore store(qEnvironmentVariable("KV20_STORE_CHILD_PATH"));
    QTextStream out(stdout);
    if (mode == QLatin1String("hold-lock")) {
        // Takes a QLockFile directly, on the name the store uses for its own lock, in the way an
        // earlier copy of the program would.
        QLockFile lock(store.filePath() + QStringLiteral(".lock"));
        if (!lock.lock())
            return 1;
        // Qt::endl also flushes. Without that the line would stay in the buffer during the sleep
        // and the parent would wait in vain.
        out << "locked" << Qt::endl;
        // Far longer than any test needs; the parent ends this child by killing it.
        QThread::sleep(600);
        return 0;
    }
    if (mode == QLatin1String("hold-briefly")) {
        // Printing and sleeping inside the function means that the lock is held for that whole
        // second.
        const bool saved = store.update([&](KeyValueStore::Values &) {
            out << "locked" << Qt::endl;
            QThread::sleep(1);
            // False means that there is nothing to save. update() still returns true, which the
            // parent checks through exit code 0.
            return false;
        });
        return saved ? 0 : 1;
    }
    if (mode == QLatin1String("busy")) {
        int round = 0;
        for (bool stop = false; !stop; ++round) {
            const bool saved = store.update([&](KeyValueStore::Values &values) {
                // Read from the values handed over under the lock, so a stop written by the parent
                // is seen in the next round at the latest.
                stop = values.contains(QStringLiteral("stop"));
                if (stop)
                    return false;
                values.insert(QStringLiteral("shared"),
                              values.value(QStringLiteral("shared")) + QStringLiteral(" b%1").arg(round));
                // Told once only, so that afterwards the output holds nothing but the final count.
                if (round == 0)
                    out << "writing" << Qt::endl;
                // Keeps the lock for 50 ms a round. The next round follows at once, which leaves
                // the parent hardly a gap unless turns are shared fairly.
                QThread::msleep(50);
                return true;
            });
            if (!saved)
                return 2;
        }
        // The loop also counts the round that only found the stop: after writing b0 to b6, round 7
        // sees it, the counter goes to 8, and 7 is printed, the number of rounds saved.
        out << round - 1 << Qt::endl;
        return 0;
    }
    // Reached in "write" mode, the one that none of the branches above takes.
    const QString name = qEnvironmentVariable("KV20_STORE_CHILD_NAME");
    const QString other = name == QLatin1String("a") ? QStringLiteral("key_b") : QStringLiteral("key_a");
    const int rounds = qEnvironmentVariableIntValue("KV20_STORE_CHILD_ROUNDS");
    bool sawOther = false;
    // Goes on past its own rounds until the other child's key has been seen, so a child that
    // finishes early still waits for a slow one.
    for (int i = 0; i < rounds || !sawOther; ++i) {
        if (i < rounds) {
            // Two separate changes in each round, each taking the lock for itself, so the other
            // child can get in between them. The exit codes tell which step failed.
            if (!store.setValue(QStringLiteral("key_") + name, QString::number(i)))
                return 2;
            const bool saved = store.update([&](KeyValueStore::Values &values) {
                values.insert(QStringLiteral("shared"),
                              values.value(QStringLiteral("shared")) + QLatin1Char(' ') + name + QString::number(i));
                return true;
            });
            if (!saved)
                return 3;
        } else {
            QThread::msleep(5);
            // Gives up after about 2000 polls of 5 ms, some ten seconds, so a key that never
            // appears ends in code 4 and not in a hang.
            if (i > rounds + 2000)
                return 4;
        }
        // Once seen, it stays seen, and the store is not asked again.
        sawOther = sawOther || store.value(other).has_value();
    }
    out << "saw the other" << Qt::endl;
    return 0;
}

int main(int argc, char *argv[]) {
    // Comes first because the tests start their children by applicationFilePath(), which needs an
    // application object.
    QCoreApplication app(argc, argv);
    // Has to come before the tests run: a child that went on to them would start children of its
    // own.
    if (qEnvironmentVariableIsSet("KV20_STORE_CHILD"))
        return childMain();
    TestKeyValueStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_keyvaluestore.moc"
