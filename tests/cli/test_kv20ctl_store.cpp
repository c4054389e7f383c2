// kv20ctl and the per-user store it shares with the window: commands that only read leave the
// store as it is, and a change that could not be saved (a full disk) is an error, not a success.
#include "cli/CtlUser.h"
#include "support/FullDisk.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTest>

using namespace kv20;
using namespace kv20::test;

class TestKv20ctlStore : public QObject {
    Q_OBJECT
private slots:
    void readingCommandsWriteNothing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("list") << QStringList{"list"};
        QTest::newRow("info") << QStringList{"info"};
        QTest::newRow("info --json") << QStringList{"info", "--json"};
        QTest::newRow("profile list") << QStringList{"profile", "list"};
        QTest::newRow("macro list") << QStringList{"macro", "list"};
        QTest::newRow("macro dump") << QStringList{"macro", "dump"};
    }

    void readingCommandsWriteNothing() {
        QFETCH(QStringList, args);
        // On a first run there is nothing to read, and nothing is created either.
        UserConfig fresh;
        const CtlRun first = fresh.run(args);
        QVERIFY2(first.finished && first.exitCode == 0, qPrintable(first.describe()));
        QVERIFY2(!QFileInfo::exists(fresh.storePath()), "a reading command created the store");

        // A store whose active profile differs from what the mouse holds (report_rate 2 against the
        // mouse's 3), with an unreadable macro text: reading changes neither.
        UserConfig user;
        const CtlRun set = user.run({"set", "report_rate=2"});
        QVERIFY2(set.finished && set.exitCode == 0, qPrintable(set.describe()));
        KeyValueStore(user.storePath()).setValue(kMacrosKey, QStringLiteral("{damaged"));
        const QByteArray before = user.storeFile();
        const QDateTime modified = QFileInfo(user.storePath()).lastModified();
        const CtlRun run = user.run(args);
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
        QCOMPARE(user.storeFile(), before);
        QCOMPARE(QFileInfo(user.storePath()).lastModified(), modified);
    }

    void fullDiskIsAnError_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("set") << QStringList{"set", "dpi2_value=1700"} << 3;
        QTest::newRow("key") << QStringList{"key", "2", "Volume +"} << 3;
        QTest::newRow("profile switch") << QStringList{"profile", "switch", "onboardConfig"} << 3;
        QTest::newRow("profile create") << QStringList{"profile", "create", "New"} << 3;
        QTest::newRow("profile rename") << QStringList{"profile", "rename", "Other", "Renamed"} << 3;
        // Nothing to save: the full disk does not matter.
        QTest::newRow("macro list") << QStringList{"macro", "list"} << 0;
        QTest::newRow("info") << QStringList{"info"} << 0;
    }

    void fullDiskIsAnError() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        UserConfig user;
        FullDisk disk(QFileInfo(user.storePath()).absolutePath());
        if (!disk.mounted)
            QSKIP("mounting a small tmpfs needs root");
        const CtlRun set = user.run({"set", "report_rate=2"});
        QVERIFY2(set.finished && set.exitCode == 0, qPrintable(set.describe()));
        if (args.first() == QLatin1String("profile")) {
            // Another profile is active, so that switching changes the stored list.
            KeyValueStore store(user.storePath());
            ProfileList list = *user.profiles();
            list.append(list.first());
            list[1].name = QStringLiteral("Other");
            list[0].active = false;
            QVERIFY(store.setValue(kProfilesKey, profileListToJsonText(list)));
        }
        const QByteArray before = user.storeFile();
        QVERIFY(!before.isEmpty());
        QVERIFY(disk.fill());

        const CtlRun run = user.run(args);
        QVERIFY2(run.finished, qPrintable(run.describe()));
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(user.storeFile(), before);
        if (exitCode == 3)
            QVERIFY2(run.err.contains("could not be saved"), qPrintable(run.describe()));

        // The next start finds every profile where it was.
        disk.makeRoom();
        const CtlRun list = user.run({"profile", "list"});
        QVERIFY2(list.finished && list.exitCode == 0, qPrintable(list.describe()));
        QCOMPARE(user.storeFile(), before);
    }
};

QTEST_GUILESS_MAIN(TestKv20ctlStore)
#include "test_kv20ctl_store.moc"
