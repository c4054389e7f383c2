// What kv20ctl takes from files and the store: only regular files of a bounded size are read, an
// imported profile must hold settings the mouse can take, a button may run only one of the 32
// macros, names are printed without their control characters acting on the terminal, and an
// export that cannot be written says so.
#include "cli/CtlUser.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>

using namespace kv20;
using namespace kv20::test;

namespace {

QByteArray profileFile(const QString &configMembers) {
    return QStringLiteral(R"({"deviceModel":"Gaming Mouse KV20","profileData":{"name":"Imported","active":false,)"
                          R"("mouseKeys":[],"defaultConfig":{%1}}})")
        .arg(configMembers)
        .toUtf8();
}

} // namespace

class TestKv20ctlFiles : public QObject {
    Q_OBJECT
private slots:
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void settingsOutsideTheLimitsAreNoProfile_data();
    void settingsOutsideTheLimitsAreNoProfile();
    void macroPosition_data();
    void macroPosition();
    void namesAreEscaped();
    void exportOnAFullDisk();
};

void TestKv20ctlFiles::onlyRegularFilesAreRead_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("kind");

    for (const QString kind : {"fifo", "/dev/zero", "directory"}) {
        QTest::addRow("profile import, %s", qPrintable(kind)) << QStringList{"profile", "import"} << kind;
        QTest::addRow("macro upload, %s", qPrintable(kind)) << QStringList{"macro", "upload"} << kind;
    }
}

// A FIFO without a writer would block the open for ever, and /dev/zero never ends: both are
// refused at once, before the device is touched.
void TestKv20ctlFiles::onlyRegularFilesAreRead() {
    QFETCH(QStringList, command);
    QFETCH(QString, kind);
    UserConfig user;
    QString path = kind;
    if (kind == QLatin1String("fifo")) {
        path = user.path(QStringLiteral("fifo.json"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("directory")) {
        path = user.path(QStringLiteral("folder.json"));
        QVERIFY(QDir().mkpath(path));
    }

    const CtlRun run = user.run(QStringList{QStringLiteral("--trace")} + command + QStringList{path});
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.ownErrorLines(), QList<QByteArray>{"kv20ctl: " + QFile::encodeName(path) + " is not a regular file"});
    QVERIFY2(run.written().isEmpty(), qPrintable(run.describe()));
    QVERIFY(!user.stored(kMacrosKey));
    QVERIFY(user.profiles().value_or(ProfileList{}).size() <= 1);
}

void TestKv20ctlFiles::settingsOutsideTheLimitsAreNoProfile_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("named");

    // The product's slider runs from 200 to 12800 DPI.
    QTest::newRow("DPI below the range") << R"("dpi1_value":199)"
                                         << "dpi1_value 199 is outside 200-12800";
    QTest::newRow("DPI above the range") << R"("dpi6_value":12801)"
                                         << "dpi6_value 12801";
    QTest::newRow("DPI that wraps to 800 in 16 bits") << R"("dpi2_value":66336)"
                                                      << "dpi2_value 66336";
    QTest::newRow("DPI not whole") << R"("dpi3_value":800.5)"
                                   << "dpi3_value 800.5";
    QTest::newRow("DPI as text") << R"("dpi4_value":"800")"
                                 << "dpi4_value";
    QTest::newRow("report_rate above 3") << R"("report_rate":4)"
                                         << "report_rate 4 is outside 0-3";
    QTest::newRow("report_rate negative") << R"("report_rate":-1)"
                                          << "report_rate -1";
    QTest::newRow("dpi_index at dpi_count") << R"("dpi_count":3,"dpi_index":3)"
                                            << "dpi_index 3 is outside 0-2";
    QTest::newRow("dpi_index past six levels") << R"("dpi_index":6)"
                                               << "dpi_index 6 is outside 0-5";
    QTest::newRow("seven levels") << R"("dpi_count":7)"
                                  << "dpi_count 7 is outside 1-6";
}

void TestKv20ctlFiles::settingsOutsideTheLimitsAreNoProfile() {
    QFETCH(QString, config);
    QFETCH(QString, named);
    UserConfig user;
    const QString file = user.file(QStringLiteral("import.json"), profileFile(config));

    const CtlRun run =
        user.run({QStringLiteral("--lang=en"), QStringLiteral("profile"), QStringLiteral("import"), file});
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 2);
    const QList<QByteArray> errors = run.ownErrorLines();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith("kv20ctl: Error type: "), errors.first().constData());
    QVERIFY2(errors.first().contains(named.toUtf8()), errors.first().constData());
    QCOMPARE(user.profiles().value_or(ProfileList{}).size(), 1);
}

void TestKv20ctlFiles::macroPosition_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("the last of 32") << "112,31,0,1" << 0;
    QTest::newRow("past the directory") << "112,32,0,1" << 2;
    QTest::newRow("far past") << "112,255,0,1" << 2;
}

// The macro directory has 32 entries; a button may only point at one of them.
void TestKv20ctlFiles::macroPosition() {
    QFETCH(QString, action);
    QFETCH(int, exitCode);
    UserConfig user;

    const CtlRun run = user.run({QStringLiteral("--trace"), QStringLiteral("key"), QStringLiteral("4"), action});
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(commandFrames(run, 9).size(), exitCode == 0 ? 1 : 0);
    if (exitCode != 0)
        QVERIFY2(run.ownErrorLines().value(0).contains("0-31"), qPrintable(run.describe()));
}

// Names from the store and from imported files reach the terminal with their control characters
// written as escapes.
void TestKv20ctlFiles::namesAreEscaped() {
    UserConfig user;
    const QByteArray macros = R"([{"name":"clear\u001b[2Jscreen","type":1,"actions":[]}])";
    const QByteArray profile = R"({"deviceModel":"Gaming Mouse KV20","profileData":{"name":"two\nlines\u202eevil",)"
                               R"("active":false,"mouseKeys":[],"defaultConfig":{}}})";
    {
        KeyValueStore store(user.storePath());
        QVERIFY(store.setValue(kMacrosKey, QString::fromUtf8(macros)));
    }
    const CtlRun imported = user.run({QStringLiteral("--lang=en"), QStringLiteral("profile"), QStringLiteral("import"),
                                      user.file(QStringLiteral("evil.json"), profile)});
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.describe()));
    QCOMPARE(imported.out, QByteArray("Import successful: two\\nlines\\u202eevil\n"));

    const CtlRun listed = user.run({QStringLiteral("profile"), QStringLiteral("list")});
    QVERIFY2(listed.exitCode == 0, qPrintable(listed.describe()));
    QVERIFY2(listed.out.endsWith("  two\\nlines\\u202eevil\n"), listed.out.constData());

    const CtlRun macroList = user.run({QStringLiteral("macro"), QStringLiteral("list")});
    QVERIFY2(macroList.exitCode == 0, qPrintable(macroList.describe()));
    QCOMPARE(macroList.out, QByteArray("0  clear\\x1b[2Jscreen  (0 events, mode 1)\n"));
}

// On a full disk the export fails loudly and leaves the file that was there whole.
void TestKv20ctlFiles::exportOnAFullDisk() {
    UserConfig user;
    const FullDisk disk(user.path(QStringLiteral("disk")));
    if (!disk.mounted)
        QSKIP("mounting a tmpfs is not permitted here");
    const QString target = disk.dir + QStringLiteral("/profile.json");
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QCOMPARE(old.write("old"), qint64(3));
    }
    QVERIFY(disk.fill());

    const CtlRun run =
        user.run({QStringLiteral("profile"), QStringLiteral("export"), QStringLiteral("onboardConfig"), target});
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.out.isEmpty(), qPrintable(run.describe()));
    QCOMPARE(run.ownErrorLines().size(), 1);
    QVERIFY2(run.ownErrorLines().first().startsWith("kv20ctl: cannot write " + QFile::encodeName(target)),
             qPrintable(run.describe()));
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old"));
    QCOMPARE(QDir(disk.dir).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("filler"), QStringLiteral("profile.json")}));
}

QTEST_GUILESS_MAIN(TestKv20ctlFiles)
#include "test_kv20ctl_files.moc"
