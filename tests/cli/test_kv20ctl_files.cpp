// What kv20ctl takes from files and the store: only regular files of a bounded size are read, an
// imported profile must be of this product and hold the six buttons and the settings the mouse can
// take, a button may run only one of the 32 macros, profile names are printed as stored (the
// built-in one's in the chosen language) and without their control characters acting on the
// terminal, and an export that cannot be written says so.
#include "cli/CtlUser.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>

using namespace kv20;
using namespace kv20::test;

namespace {

// An exported profile of the built-in one, named "Imported", with members set, or removed where the
// value is undefined: "defaultConfig.dpi1_value", "mouseKeys[2].code1", "mouseKeys".
QByteArray profileFile(const QString &deviceModel, const QList<std::pair<QString, QJsonValue>> &edits = {}) {
    Profile p = Profile::builtIn();
    p.name = QStringLiteral("Imported");
    p.active = false;
    QJsonObject data = QJsonDocument::fromJson(p.toJsonText().toUtf8()).object();
    const auto set = [](QJsonObject &object, const QString &member, const QJsonValue &value) {
        if (value.isUndefined())
            object.remove(member);
        else
            object[member] = value;
    };
    for (const auto &[path, value] : edits) {
        const QString member = path.section(QLatin1Char('.'), 1);
        if (path.startsWith(QLatin1String("defaultConfig."))) {
            QJsonObject config = data[QLatin1String("defaultConfig")].toObject();
            set(config, member, value);
            data[QLatin1String("defaultConfig")] = config;
        } else if (path.startsWith(QLatin1String("mouseKeys["))) {
            QJsonArray keys = data[QLatin1String("mouseKeys")].toArray();
            const int index = path.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0).toInt();
            if (member.isEmpty()) {
                keys[index] = value;
            } else {
                QJsonObject key = keys[index].toObject();
                set(key, member, value);
                keys[index] = key;
            }
            data[QLatin1String("mouseKeys")] = keys;
        } else {
            set(data, path, value);
        }
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("deviceModel"), deviceModel}, {QStringLiteral("profileData"), data}})
        .toJson(QJsonDocument::Compact);
}

const QString kCable = QStringLiteral("Gaming Mouse KV20");
const QJsonValue kAbsent(QJsonValue::Undefined);

} // namespace

class TestKv20ctlFiles : public QObject {
    Q_OBJECT
private slots:
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void brokenProfilesAreRefused_data();
    void brokenProfilesAreRefused();
    void badStoredProfileIsNotSwitchedTo_data();
    void badStoredProfileIsNotSwitchedTo();
    void profileNamesAreShownAsStored();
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

void TestKv20ctlFiles::brokenProfilesAreRefused_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("deviceModel");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QByteArray>("error"); // the one error line

    const auto row = [](const char *tag, const QString &member, const QJsonValue &value, const QByteArray &error) {
        QTest::newRow(tag) << "en" << kCable << member << value << error;
    };
    // Loaded into the mouse, these would write DPI levels of 0 and buttons that do nothing.
    row("no buttons", "mouseKeys", QJsonArray(), "kv20ctl: Error type: mouseKeys[0] is missing");
    row("a button without code1", "mouseKeys[2].code1", kAbsent, "kv20ctl: Error type: mouseKeys[2].code1 is missing");
    row("a button at another position", "mouseKeys[3].index", 4,
        "kv20ctl: Error type: mouseKeys[3].index 4 does not match the entry's position 3");
    row("no settings", "defaultConfig", kAbsent, "kv20ctl: Error type: defaultConfig is missing");
    row("no first DPI level", "defaultConfig.dpi1_value", kAbsent,
        "kv20ctl: Error type: defaultConfig.dpi1_value is missing");
    row("no wake-up method", "defaultConfig.wakeup_flag", kAbsent,
        "kv20ctl: Error type: defaultConfig.wakeup_flag is missing");
    // The product's slider runs from 200 to 12800 DPI.
    row("DPI below the range", "defaultConfig.dpi1_value", 199,
        "kv20ctl: Error type: defaultConfig.dpi1_value 199 is outside 200-12800");
    row("DPI that wraps to 800 in 16 bits", "defaultConfig.dpi2_value", 66336,
        "kv20ctl: Error type: defaultConfig.dpi2_value 66336 is outside 200-12800");
    row("DPI not whole", "defaultConfig.dpi3_value", 800.5,
        "kv20ctl: Error type: defaultConfig.dpi3_value 800.5 is not a whole number");
    row("DPI as text", "defaultConfig.dpi4_value", "800",
        "kv20ctl: Error type: defaultConfig.dpi4_value is not a JSON number");
    row("report_rate above 3", "defaultConfig.report_rate", 4,
        "kv20ctl: Error type: defaultConfig.report_rate 4 is outside 0-3");
    row("dpi_index past six levels", "defaultConfig.dpi_index", 6,
        "kv20ctl: Error type: defaultConfig.dpi_index 6 is outside 0-5");
    row("seven levels", "defaultConfig.dpi_count", 7, "kv20ctl: Error type: defaultConfig.dpi_count 7 is outside 1-6");
    // The edited export that reached the mouse: the left button as macro 5, a lighting effect of
    // 300 (0x2c on the wire), a key response of -5, and names the create dialog refuses.
    row("left button as macro 5", "mouseKeys[0]",
        QJsonObject{{"index", 0},
                    {"keyValue", 0},
                    {"keyName", "leftButton"},
                    {"lang", "102"},
                    {"type", 112},
                    {"code1", 5},
                    {"code2", 0},
                    {"code3", 0}},
        "kv20ctl: Error type: mouseKeys[0] is 112,5,0,0; the left button keeps its function 32,1,0,0");
    row("light_mode 300", "defaultConfig.light_mode", 300,
        "kv20ctl: Error type: defaultConfig.light_mode 300 is outside 0-255");
    row("key_respond -5", "defaultConfig.key_respond", -5,
        "kv20ctl: Error type: defaultConfig.key_respond -5 is outside 0-255");
    row("wakeup_flag past its four bits", "defaultConfig.wakeup_flag", 16,
        "kv20ctl: Error type: defaultConfig.wakeup_flag 16 is outside 0-15");
    row("a kind of function the mouse does not know", "mouseKeys[2].type", 7,
        "kv20ctl: Error type: mouseKeys[2].type 7 is not a kind of function the mouse knows");
    row("a code beyond its byte", "mouseKeys[4].code1", 256,
        "kv20ctl: Error type: mouseKeys[4].code1 256 is outside 0-255");
    row("a macro in no playback mode", "mouseKeys[3]",
        QJsonObject{{"index", 3},
                    {"keyValue", 3},
                    {"keyName", "m"},
                    {"lang", ""},
                    {"type", 112},
                    {"code1", 0},
                    {"code2", 0},
                    {"code3", 1}},
        "kv20ctl: Error type: mouseKeys[3].code3 1 is not a macro playback mode");
    row("name with control characters", "name", "two\nlines\x1b[2J",
        "kv20ctl: Error type: name holds the character U+000A, which a name may not hold");
    row("name with a right-to-left override", "name", QStringLiteral("gnp") + QChar(0x202e) + QStringLiteral("exe"),
        "kv20ctl: Error type: name holds the character U+202E, which a name may not hold");
    row("name with NUL", "name", QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        "kv20ctl: Error type: name holds the character U+0000, which a name may not hold");
    row("name of 100000 characters", "name", QString(100000, QLatin1Char('n')),
        "kv20ctl: Error type: name is 100000 characters long, not 1-20");
    row("blank name", "name", "  ", "kv20ctl: Error type: name is blank");
    row("no name", "name", kAbsent, "kv20ctl: Error type: name is missing");
    // In the language asked for.
    QTest::newRow("no first DPI level, in French")
        << "fr" << kCable << "defaultConfig.dpi1_value" << kAbsent
        << QByteArray("kv20ctl: Type de fichier incorrect: defaultConfig.dpi1_value est absent");
    // The product is looked at before anything the profile holds.
    QTest::newRow("a receiver's profile with a DPI beyond this product's")
        << "en"
        << "USB DONGLE"
        << "defaultConfig.dpi1_value" << QJsonValue(26000) << QByteArray("kv20ctl: Not applicable");
    QTest::newRow("another product's profile without buttons")
        << "en"
        << "Other Mouse"
        << "mouseKeys" << QJsonValue(QJsonArray()) << QByteArray("kv20ctl: Not applicable");
}

void TestKv20ctlFiles::brokenProfilesAreRefused() {
    QFETCH(QString, lang);
    QFETCH(QString, deviceModel);
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QFETCH(QByteArray, error);
    UserConfig user;
    const QString file = user.file(QStringLiteral("import.json"), profileFile(deviceModel, {{member, value}}));

    const CtlRun run =
        user.run({QStringLiteral("--lang=") + lang, QStringLiteral("profile"), QStringLiteral("import"), file});
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.ownErrorLines(), QList<QByteArray>{error});
    QCOMPARE(user.profiles().value_or(ProfileList{}).size(), 1);

    // The same file whole is taken.
    const QString whole = user.file(QStringLiteral("whole.json"), profileFile(kCable));
    const CtlRun imported =
        user.run({QStringLiteral("--lang=en"), QStringLiteral("profile"), QStringLiteral("import"), whole});
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.describe()));
    QCOMPARE(imported.out, QByteArray("Import successful: Imported\n"));
}

// A stored profile that cannot be written to the mouse (put into the store by hand or by an earlier
// version) is refused by 'profile switch' before anything is sent, with the field named and status
// 2; the profile that was active stays active.
void TestKv20ctlFiles::badStoredProfileIsNotSwitchedTo_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("only the left button changed")
        << "mouseKeys[0].code1" << 2
        << QByteArray("kv20ctl: The profile cannot be loaded into the mouse: mouseKeys[0] is 32,2,0,0; the left "
                      "button keeps its function 32,1,0,0");
    QTest::newRow("light_mode 300")
        << "defaultConfig.light_mode" << 300
        << QByteArray("kv20ctl: The profile cannot be loaded into the mouse: defaultConfig.light_mode 300 is "
                      "outside 0-255");
    QTest::newRow("key_respond -5")
        << "defaultConfig.key_respond" << -5
        << QByteArray("kv20ctl: The profile cannot be loaded into the mouse: defaultConfig.key_respond -5 is "
                      "outside 0-255");
}

void TestKv20ctlFiles::badStoredProfileIsNotSwitchedTo() {
    QFETCH(QString, member);
    QFETCH(int, value);
    QFETCH(QByteArray, error);
    UserConfig user;
    const QJsonObject data = QJsonDocument::fromJson(profileFile(kCable, {{member, value}}))
                                 .object()[QStringLiteral("profileData")]
                                 .toObject();
    const Profile bad = Profile::fromJson(data);
    {
        KeyValueStore store(user.storePath());
        QVERIFY(store.setValue(kProfilesKey, profileListToJsonText({Profile::builtIn(), bad})));
    }
    const CtlRun run = user.run({QStringLiteral("--lang=en"), QStringLiteral("--trace"), QStringLiteral("profile"),
                                 QStringLiteral("switch"), QStringLiteral("Imported")});
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.ownErrorLines(), QList<QByteArray>{error});
    QVERIFY2(commandFrames(run, 9).isEmpty() && commandFrames(run, 15).isEmpty(), qPrintable(run.describe()));
    QCOMPARE(user.activeProfile().name, QStringLiteral("onboardConfig"));
}

// Only the built-in profile's name is a text key; a user's name is printed as stored, even one that
// the text tables happen to hold ("other" is "Others" there), so two names never look the same.
void TestKv20ctlFiles::profileNamesAreShownAsStored() {
    UserConfig user;
    ProfileList list{Profile::builtIn()};
    for (const char *name : {"other", "Others", "delete"}) {
        Profile p = Profile::builtIn();
        p.name = QString::fromLatin1(name);
        p.active = false;
        list.append(p);
    }
    {
        KeyValueStore store(user.storePath());
        QVERIFY(store.setValue(kProfilesKey, profileListToJsonText(list)));
    }
    const CtlRun english = user.run({QStringLiteral("--lang=en"), QStringLiteral("profile"), QStringLiteral("list")});
    QVERIFY2(english.exitCode == 0, qPrintable(english.describe()));
    QCOMPARE(english.out, QByteArray("* Onboard configuration\n  other\n  Others\n  delete\n"));
    const CtlRun french = user.run({QStringLiteral("--lang=fr"), QStringLiteral("profile"), QStringLiteral("list")});
    QVERIFY2(french.exitCode == 0, qPrintable(french.describe()));
    QCOMPARE(french.out, QByteArray("* Configuration intégrée\n  other\n  Others\n  delete\n"));

    // An export into a folder is named as the list shows the profile.
    const QString folder = user.path(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(folder));
    for (const char *name : {"other", "onboardConfig"}) {
        const CtlRun exported = user.run({QStringLiteral("--lang=en"), QStringLiteral("profile"),
                                          QStringLiteral("export"), QString::fromLatin1(name), folder});
        QVERIFY2(exported.exitCode == 0, qPrintable(exported.describe()));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("Onboard configuration.json"), QStringLiteral("other.json")}));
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
    // Such a name is refused on import; an earlier version may have stored it.
    Profile evil = Profile::builtIn();
    evil.name = QStringLiteral("two\nlines") + QChar(0x202e) + QStringLiteral("evil");
    evil.active = false;
    {
        KeyValueStore store(user.storePath());
        QVERIFY(store.setValue(kMacrosKey, QString::fromUtf8(macros)));
        QVERIFY(store.setValue(kProfilesKey, profileListToJsonText({Profile::builtIn(), evil})));
    }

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
