// kv20ctl's changing commands against a virtual mouse that misbehaves in one way each: a command
// succeeds only when the mouse answered its writes and holds what they wrote, and otherwise says
// on one line what the mouse does not hold.
#include "cli/CtlUser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kv20;
using namespace kv20::test;

namespace {

// Stores a second profile, "Other", that differs from what a fresh mouse holds: 250 Hz and
// "Volume +" on button 5. It is imported, so no run has loaded it into a mouse yet.
void addOtherProfile(const UserConfig &user) {
    const QString exported = user.path(QStringLiteral("exported.json"));
    const CtlRun run =
        user.run({QStringLiteral("profile"), QStringLiteral("export"), QStringLiteral("onboardConfig"), exported});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    QJsonObject data = document.value(QLatin1String("profileData")).toObject();
    data.insert(QStringLiteral("name"), QStringLiteral("Other"));
    QJsonObject config = data.value(QLatin1String("defaultConfig")).toObject();
    config.insert(QStringLiteral("report_rate"), 1);
    data.insert(QStringLiteral("defaultConfig"), config);
    QJsonArray keys = data.value(QLatin1String("mouseKeys")).toArray();
    QJsonObject volume = keys[5].toObject();
    volume.insert(QStringLiteral("keyName"), QStringLiteral("volumeUp"));
    volume.insert(QStringLiteral("type"), 48);
    volume.insert(QStringLiteral("code1"), 233);
    keys[5] = volume;
    data.insert(QStringLiteral("mouseKeys"), keys);
    document.insert(QStringLiteral("profileData"), data);
    const QString other =
        user.file(QStringLiteral("other.json"), QJsonDocument(document).toJson(QJsonDocument::Compact));
    const CtlRun imported = user.run({QStringLiteral("profile"), QStringLiteral("import"), other});
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.describe()));
}

} // namespace

class TestKv20ctlFaults : public QObject {
    Q_OBJECT
private slots:
    void changeUnderFault_data();
    void changeUnderFault();
    void profileSwitchLoadsOnce();
    void macroUploadNotHeld();
};

void TestKv20ctlFaults::changeUnderFault_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("named"); // what the one error line names

    const QList<std::pair<const char *, QStringList>> commands{
        {"set", {"set", "report_rate=2"}},
        {"key", {"key", "5", "Volume +"}},
        {"reset", {"reset"}},
        {"profile switch", {"profile", "switch", "Other"}},
        {"macro upload", {"macro", "upload"}},
    };
    // A fresh mouse already holds the factory settings, so a reset it ignores is told by the
    // writes it left unanswered.
    const QHash<QString, QString> named{{"set", "report_rate=2"},
                                        {"key", "button 5 = 48,233,0,0"},
                                        {"reset", "did not answer"},
                                        {"profile switch", "report_rate=1"},
                                        {"macro upload", "did not answer"}};
    for (const char *fault : {"silent", "mute-writes", "fail-writes"})
        for (const auto &[name, args] : commands)
            QTest::addRow("%s, %s", fault, name) << QStringLiteral("cable,%1").arg(QLatin1String(fault)) << args << 3
                                                 << named.value(QLatin1String(name));
    for (const auto &[name, args] : commands)
        QTest::addRow("latency=50, %s", name) << QStringLiteral("cable,latency=50") << args << 0 << QString();
}

void TestKv20ctlFaults::changeUnderFault() {
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, named);
    UserConfig user;
    if (args.first() == QLatin1String("profile"))
        addOtherProfile(user);
    if (QTest::currentTestFailed())
        return;

    const CtlRun run = user.runWith(setup, args);
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, exitCode);
    const QList<QByteArray> errors = run.ownErrorLines();
    if (exitCode == 0) {
        QVERIFY2(errors.isEmpty(), qPrintable(run.describe()));
        QVERIFY2(!run.out.isEmpty(), qPrintable(run.describe()));
        return;
    }
    // No success is claimed, and one line says what is wrong.
    QVERIFY2(run.out.isEmpty(), qPrintable(run.describe()));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(named.toUtf8()), qPrintable(run.describe()));
}

// Switching sends the profile to the mouse once: its buttons, then its settings; then both are
// read back.
void TestKv20ctlFaults::profileSwitchLoadsOnce() {
    UserConfig user;
    addOtherProfile(user);
    if (QTest::currentTestFailed())
        return;

    const CtlRun run = user.run(
        {QStringLiteral("--trace"), QStringLiteral("profile"), QStringLiteral("switch"), QStringLiteral("Other")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.out, QByteArray("Active profile: Other\n"));

    const QList<QByteArray> keyWrites = commandFrames(run, 9);
    const QList<QByteArray> settingsWrites = commandFrames(run, 15);
    QCOMPARE(keyWrites.size(), 1);
    QCOMPARE(settingsWrites.size(), 1);
    const QList<QByteArray> written = run.written();
    QVERIFY(written.indexOf(keyWrites.first()) < written.indexOf(settingsWrites.first()));
    QCOMPARE(keyWrites.first().mid(9 + 4 * 5, 4), bytes({48, 233, 0, 0}));
    QCOMPARE(int(settingsWrites.first()[11]), 2); // 250 Hz, sent as code + 1
    QCOMPARE(user.activeProfile().name, QStringLiteral("Other"));
}

// A mouse that answers every piece but keeps one byte wrong: the read-back finds it, and the
// command fails naming how many bytes differ and where.
void TestKv20ctlFaults::macroUploadNotHeld() {
    UserConfig user;
    const CtlRun run =
        user.runWith(QStringLiteral("cable,corrupt-macro=66"), {QStringLiteral("macro"), QStringLiteral("upload")});
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.out.isEmpty(), qPrintable(run.describe()));
    const QList<QByteArray> errors = run.ownErrorLines();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("1 of 68 bytes differ, the first at address 66"), qPrintable(run.describe()));
}

QTEST_GUILESS_MAIN(TestKv20ctlFaults)
#include "test_kv20ctl_faults.moc"
