// kv20ctl's configuring commands, run as processes against the built-in virtual mouse. Each
// process has a fresh virtual mouse of its own; what carries over from one run to the next is the
// per-user store, which every test keeps in a temporary config directory.
#include "cli/CtlUser.h"
#include "protocol/Macro.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kv20;
using namespace kv20::test;

namespace {

// Fills a frame with zeros to the 65 bytes of a written report: the report id and 64 bytes. The
// longest frame built here, nine leading bytes and 56 of data, fits exactly.
QByteArray padded(QByteArray frame) {
    return frame + QByteArray(65 - frame.size(), '\0');
}

// A macro list file in the stored format: KeyA down, 50 ms, KeyA up.
const QByteArray kKeyAMacro = R"([{"name":"KeyA tap","type":1,"actions":[
    {"id":"1","type":1,"webCode":"KeyA","action":"keydown"},
    {"id":"2","type":2,"action":"time","delay":50},
    {"id":"3","type":1,"webCode":"KeyA","action":"keyup"}]}])";

// Makes a list of one macro with exactly this many key events, going down, up, down and so on from
// the first. It holds no delays, because they do not count as events: the three actions of
// kKeyAMacro are reported as 2 events.
QByteArray macroWithEvents(int events) {
    QJsonArray actions;
    for (int i = 0; i < events; ++i)
        actions.append(QJsonObject{
            {"id", QString::number(i)}, {"type", 1}, {"webCode", "KeyB"}, {"action", i % 2 ? "keyup" : "keydown"}});
    // The outer array matters: a macro file is a list, and a bare object is refused, as
    // macroUploadRefused shows.
    return QJsonDocument(QJsonArray{QJsonObject{{"name", "long"}, {"type", 1}, {"actions", actions}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Each test creates its own UserConfig and so begins with an empty store. A command is judged from
// three sides: what it prints and its exit code, the frames its --trace output shows, and the
// store read back afterwards. Frames are picked by command byte: 9 writes the buttons and 15 the
// settings, 8 and 14 read them back, 13 carries a piece of the macro image and 16 commits it.
class TestKv20ctlCommands : public QObject {
    Q_OBJECT
private slots:
    void infoNamesButtonsInTheChosenLanguage_data();
    void infoNamesButtonsInTheChosenLanguage();
    void setStoresAndWrites();
    void setRefused_data();
    void setRefused();
    void keyAssigns_data();
    void keyAssigns();
    void keyRefused_data();
    void keyRefused();
    void profileExportThenImport();
    void profileImportRefused_data();
    void profileImportRefused();
    void profileCreateAndRename_data();
    void profileCreateAndRename();
    void macroUploadFromFile();
    void macroUploadOfStoredList();
    void macroUploadRefused_data();
    void macroUploadRefused();
    void storedMacrosBeyondTheMemoryRefused();
    void macroDump();
    void resetRestoresFactorySettings();
};

void TestKv20ctlCommands::infoNamesButtonsInTheChosenLanguage_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("names");

    // The names stand in button order, 0 to 5, and are compared by position.
    QTest::newRow("zh") << "zh" << QStringList{"左键", "右键", "中键", "后退", "前进", "DPI"};
    QTest::newRow("en") << "en"
                        << QStringList{"Left Button", "Right Button", "Middle Button", "Backward", "Forward", "DPI"};
}

// Checks the same names in both output forms, since the JSON and the text are produced by separate
// runs.
void TestKv20ctlCommands::infoNamesButtonsInTheChosenLanguage() {
    QFETCH(QString, lang);
    QFETCH(QStringList, names);
    UserConfig user;

    const CtlRun json = user.run({QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("--lang=") + lang});
    QVERIFY2(json.finished && json.exitCode == 0, qPrintable(json.describe()));
    QStringList shown;
    // A missing or mistyped "keys" member gives an empty array, which then fails the comparison
    // with the six names.
    for (const QJsonValue &k : QJsonDocument::fromJson(json.out).object().value(QLatin1String("keys")).toArray())
        shown.append(k.toObject().value(QLatin1String("keyName")).toString());
    QCOMPARE(shown, names);

    const CtlRun text = user.run({QStringLiteral("info"), QStringLiteral("--lang=") + lang});
    QVERIFY2(text.finished && text.exitCode == 0, qPrintable(text.describe()));
    const QString out = QString::fromUtf8(text.out);
    // Includes the index and the spacing, so a name beside the wrong button fails: the English row
    // for button 3 must contain "  3  Backward".
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(out.contains(QStringLiteral("  %1  %2").arg(i).arg(names[i])), qPrintable(out));
    // The language is for the run only; the choice the window keeps stays English.
    QCOMPARE(user.stored(QStringLiteral("language")).value_or(QStringLiteral("en_US")), QStringLiteral("en_US"));
}

// Changes two fields and follows them into the store and onto the wire, along with neighbours that
// must keep their values.
void TestKv20ctlCommands::setStoresAndWrites() {
    UserConfig user;
    const CtlRun run = user.run({QStringLiteral("--trace"), QStringLiteral("set"), QStringLiteral("report_rate=2"),
                                 QStringLiteral("dpi3_value=1650")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));

    const Profile active = user.activeProfile();
    // The fields are optional, and QCOMPARE wants the same type on both sides. A field missing
    // from the store is an empty optional and fails here.
    QCOMPARE(active.defaultConfig.report_rate, std::optional<int>(2));
    QCOMPARE(active.defaultConfig.dpi3_value, std::optional<int>(1650));
    // The rest of the record is what the mouse held.
    QCOMPARE(active.defaultConfig.dpi2_value, std::optional<int>(1600));
    // Levels count from 0, so this is the third one, the level whose value the run changes.
    QCOMPARE(active.defaultConfig.dpi_index, std::optional<int>(2));

    // The whole record goes to the mouse, after the sync's five reads, and is read back.
    const QList<QByteArray> writes = commandFrames(run, 15);
    // Two assignments in one command still make a single write.
    QCOMPARE(writes.size(), 1);
    // Five reads by the sync, one write and one read-back.
    QCOMPARE(run.written().size(), 7);
    // Index 5 is the first frame after the sync, so the record is read from the mouse before it is
    // written.
    QCOMPARE(run.written()[5], writes.first());
    QCOMPARE(run.written()[6].left(3), bytes({0, 85, 14}));
    QCOMPARE(int(writes[0][11]), 3);                     // report rate code plus 1
    // Each level takes two bytes from position 14 on, low byte first, which puts dpi3 at 14 + 2 *
    // 2 = 18. The value is 0x0672, that is 6 * 256 + 114 = 1650. These positions are one higher
    // than in expectedConfig of test_kv20ctl.cpp, since the frame begins with the report id.
    QCOMPARE(writes[0].mid(18, 2), bytes({0x72, 0x06})); // 1650
    QCOMPARE(writes[0].mid(14, 2), bytes({0x20, 0x03})); // dpi1 unchanged: 800
}

void TestKv20ctlCommands::setRefused_data() {
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<QString>("mentioned");

    // The first assignment is valid, so the row also shows that one bad field name stops the whole
    // command.
    QTest::newRow("unknown field") << QStringList{"report_rate=2", "bogus=1"} << "bogus";
    QTest::newRow("not a number") << QStringList{"report_rate=fast"} << "report_rate=fast";
    // 4 is the first value above the range, and the message must state the range that is allowed.
    QTest::newRow("rate out of range") << QStringList{"report_rate=4"} << "0-3";
    QTest::newRow("dpi below the slider") << QStringList{"dpi1_value=100"} << "200-12800";
    // The count is acceptable by itself, but the mouse is at level index 2 and a count of 2 leaves
    // only 0 and 1. The new values thus have to be checked together with those that stay.
    QTest::newRow("level beyond the count") << QStringList{"dpi_count=2"} << "dpi_index 2";
    // The valid field comes first, so applying assignments one by one as they are read would
    // already have changed something.
    QTest::newRow("valid first, invalid second") << QStringList{"lod_value=2", "dpi_index=6"} << "dpi_index";
}

// A refused change leaves the store as it was and writes no settings to the mouse.
void TestKv20ctlCommands::setRefused() {
    QFETCH(QStringList, assignments);
    QFETCH(QString, mentioned);
    UserConfig user;
    // A store of this user's to compare with (reading commands such as info write none).
    const CtlRun first = user.run({QStringLiteral("set"), QStringLiteral("lod_value=1")});
    QVERIFY2(first.exitCode == 0, qPrintable(first.describe()));
    // Taken after the first run, so that it holds a complete store with profiles in it.
    const QByteArray before = user.storeFile();
    // storeFile() returns empty bytes for a missing file. Without this check, two missing files
    // would compare as equal and the test would prove nothing.
    QVERIFY(!before.isEmpty());

    const CtlRun run = user.run(QStringList{QStringLiteral("--trace"), QStringLiteral("set")} + assignments);
    // Exit code 2 marks a refused request, the same code a wrong command line gets.
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.describe()));
    QVERIFY2(QString::fromUtf8(run.err).contains(mentioned), qPrintable(run.describe()));
    QVERIFY2(run.out.isEmpty(), qPrintable(run.describe()));
    // The trace belongs to the refused run alone, so the settings written by the first run do not
    // show up here.
    QVERIFY(commandFrames(run, 15).isEmpty());
    // Compares the file byte for byte, which also covers stored values the command has nothing to
    // do with.
    QCOMPARE(user.storeFile(), before);
}

// The first three rows spell one action in different ways, and all must lead to the same four
// codes and the same name. The codes are the type followed by code1 to code3.
void TestKv20ctlCommands::keyAssigns_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("name");

    QTest::newRow("palette text") << "5"
                                  << "Volume +" << QList<int>{48, 233, 0, 0} << "Volume +";
    QTest::newRow("table name") << "5"
                                << "volumeUp" << QList<int>{48, 233, 0, 0} << "Volume +";
    QTest::newRow("four numbers") << "5"
                                  << "48,233,0,0" << QList<int>{48, 233, 0, 0} << "Volume +";
    // The name expected afterwards differs from the text typed: the combination is shown and
    // stored as "Copy".
    QTest::newRow("combination") << "3"
                                 << "Ctrl + C" << QList<int>{16, 1, 6, 0} << "Copy";
}

// Follows one assignment through the printed line, the frame sent to the mouse and the stored
// profile, which must all agree.
void TestKv20ctlCommands::keyAssigns() {
    QFETCH(QString, button);
    QFETCH(QString, action);
    QFETCH(QList<int>, codes);
    QFETCH(QString, name);
    UserConfig user;

    const CtlRun run =
        user.run({QStringLiteral("--trace"), QStringLiteral("--lang=en"), QStringLiteral("key"), button, action});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    const int index = button.toInt();
    // For button 5 the whole line is "5  Volume +  (48, 233, 0, 0)".
    QCOMPARE(QString::fromUtf8(run.out).trimmed(), QStringLiteral("%1  %2  (%3, %4, %5, %6)")
                                                       .arg(index)
                                                       .arg(name)
                                                       .arg(codes[0])
                                                       .arg(codes[1])
                                                       .arg(codes[2])
                                                       .arg(codes[3]));

    const QList<QByteArray> writes = commandFrames(run, 9);
    // The button table is sent once, whole, even though a single button changes.
    QCOMPARE(writes.size(), 1);
    // The table starts at position 9 with four bytes per button, so button 3 is at 21 and button 5
    // at 29.
    QCOMPARE(writes[0].mid(9 + 4 * index, 4), bytes({codes[0], codes[1], codes[2], codes[3]}));
    // As the frame carries every button, those not named in the command have to be sent with what
    // they already do.
    QCOMPARE(writes[0].mid(9, 4), bytes({32, 1, 0, 0})); // the left button stays

    // value() gives a default entry for an index that is not there, so a store without this button
    // fails the comparison.
    const MouseKey stored = user.activeProfile().mouseKeys.value(index);
    // The outer parentheses are for the preprocessor, which would otherwise split the macro's
    // arguments at the commas inside the braces.
    QCOMPARE((QList<int>{stored.action.type, stored.action.code1, stored.action.code2, stored.action.code3}), codes);
    QCOMPARE(stored.keyName, name);
}

void TestKv20ctlCommands::keyRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("mentioned");

    // The action itself is valid, so it is the button that causes the refusal. The next row
    // expects the same refusal in Chinese.
    QTest::newRow("left button") << QStringList{"--lang=en", "key", "0", "Volume +"}
                                 << QStringList{"Left button modification not allowed"};
    QTest::newRow("left button, Chinese") << QStringList{"--lang=zh", "key", "0", "A"} << QStringList{"不允许修改左键"};
    // Buttons are numbered 0 to 5, which makes 6 the first number without one.
    QTest::newRow("no such button") << QStringList{"key", "6", "A"} << QStringList{"6"};
    // The message has to repeat the misspelt word and also offer the nearest known name.
    QTest::newRow("misspelt table name") << QStringList{"key", "5", "volumUp"} << QStringList{"volumUp", "volumeUp"};
    QTest::newRow("misspelt palette text") << QStringList{"key", "5", "Volme +"} << QStringList{"Volume +"};
}

// Works like setRefused, with the button table (command 9) as the thing that must not be sent.
void TestKv20ctlCommands::keyRefused() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, mentioned);
    UserConfig user;
    // A store of this user's to compare with (reading commands such as info write none).
    const CtlRun first = user.run({QStringLiteral("set"), QStringLiteral("lod_value=1")});
    QVERIFY2(first.exitCode == 0, qPrintable(first.describe()));
    const QByteArray before = user.storeFile();

    const CtlRun run = user.run(QStringList{QStringLiteral("--trace")} + args);
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.describe()));
    // All the texts of a row must be present, not just one of them.
    for (const QString &text : mentioned)
        QVERIFY2(QString::fromUtf8(run.err).contains(text), qPrintable(run.describe()));
    QVERIFY(commandFrames(run, 9).isEmpty());
    QCOMPARE(user.storeFile(), before);
}

// An exported profile comes back into the same product under the next free name.
void TestKv20ctlCommands::profileExportThenImport() {
    // Goes through three processes on one store: export, import, list. Nothing is stored
    // beforehand, so the export must find the built-in profile for a user who has never run the
    // program.
    UserConfig user;
    // Only names the file; the export command creates it.
    const QString file = user.path(QStringLiteral("exported.json"));
    const CtlRun exported =
        user.run({QStringLiteral("profile"), QStringLiteral("export"), QStringLiteral("onboardConfig"), file});
    QVERIFY2(exported.finished && exported.exitCode == 0, qPrintable(exported.describe()));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QJsonObject document = QJsonDocument::fromJson(written.readAll()).object();
    // The file records which product it belongs to. A file naming another product is refused, as
    // profileImportRefused shows.
    QCOMPARE(document.value(QLatin1String("deviceModel")).toString(), QStringLiteral("Gaming Mouse KV20"));

    const CtlRun imported =
        user.run({QStringLiteral("--lang=en"), QStringLiteral("profile"), QStringLiteral("import"), file});
    QVERIFY2(imported.finished && imported.exitCode == 0, qPrintable(imported.describe()));
    // The exported name is still taken by the original, so the copy gets "(1)" added to it.
    QVERIFY2(imported.out.contains("onboardConfig(1)"), qPrintable(imported.describe()));

    const CtlRun listed = user.run({QStringLiteral("profile"), QStringLiteral("list"), QStringLiteral("--json")});
    QVERIFY2(listed.finished && listed.exitCode == 0, qPrintable(listed.describe()));
    const QJsonArray list = QJsonDocument::fromJson(listed.out).array();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0][QLatin1String("name")].toString(), QStringLiteral("onboardConfig"));
    QCOMPARE(list[1][QLatin1String("name")].toString(), QStringLiteral("onboardConfig(1)"));
    // Importing adds a profile but does not switch to it.
    QVERIFY(list[0][QLatin1String("active")].toBool());
    QVERIFY(!list[1][QLatin1String("active")].toBool());
    // The copy carries the exported buttons and settings.
    const auto profiles = user.profiles();
    // The optional is tested before its size, and a failure leaves the function, so the at() calls
    // below have both entries.
    QVERIFY(profiles && profiles->size() == 2);
    QVERIFY(profiles->at(1).mouseKeys == profiles->at(0).mouseKeys);
    QVERIFY(profiles->at(1).defaultConfig == profiles->at(0).defaultConfig);
}

// The rows go from content that is no JSON at all, through valid JSON of the wrong shape, to a
// file that names another product.
void TestKv20ctlCommands::profileImportRefused_data() {
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("profile, honestly");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("array") << QByteArray("[1,2,3]");
    QTest::newRow("number") << QByteArray("42");
    // The product is right, but the part that would hold the profile is absent.
    QTest::newRow("object without profile") << QByteArray(R"({"deviceModel":"Gaming Mouse KV20"})");
    // mouseKeys has to be a list; here it is a number.
    QTest::newRow("keys of the wrong type") << QByteArray(
        R"({"deviceModel":"Gaming Mouse KV20","profileData":{"name":"x","mouseKeys":5,"defaultConfig":{}}})");
    QTest::newRow("another product") << QByteArray(
        R"({"deviceModel":"Other Mouse","profileData":{"name":"x","active":false,"mouseKeys":[],"defaultConfig":{}}})");
    // 1,048,577 bytes, one more than the limit.
    QTest::newRow("larger than 1 MiB") << QByteArray(1024 * 1024 + 1, ' ');
}

void TestKv20ctlCommands::profileImportRefused() {
    QFETCH(QByteArray, content);
    UserConfig user;
    // A store of this user's to compare with (reading commands such as info write none).
    const CtlRun first = user.run({QStringLiteral("set"), QStringLiteral("lod_value=1")});
    QVERIFY2(first.exitCode == 0, qPrintable(first.describe()));
    const QByteArray before = user.storeFile();

    const QString file = user.file(QStringLiteral("import.json"), content);
    const CtlRun run = user.run({QStringLiteral("profile"), QStringLiteral("import"), file});
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.describe()));
    // The wording is left open; the refusal just must not be silent.
    QVERIFY2(!run.err.trimmed().isEmpty(), qPrintable(run.describe()));
    QCOMPARE(user.storeFile(), before);
    // The one profile is the one stored by the first run, so nothing was added.
    QCOMPARE(user.profiles()->size(), 1);
}

// Creating and renaming change the stored list only, never the mouse; a name the window's dialogs
// would refuse is refused with their text and the store stays as it was.
void TestKv20ctlCommands::profileCreateAndRename_data() {
    // These columns describe a whole scenario: the stored list before, the command, and what must
    // be said and stored afterwards. An empty last column marks a refusal.
    QTest::addColumn<QStringList>("stored"); // the profiles' names before, the first one active
    QTest::addColumn<QStringList>("args");   // after --lang and --trace
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");      // the line on standard output, or on standard error
    QTest::addColumn<QStringList>("names"); // the stored names after; empty: the store unchanged

    const QStringList two{"onboardConfig", "Game"};
    // 21 and 20 characters lie on either side of the limit, so one row must fail and the other
    // succeed.
    const QString tooLong(21, QLatin1Char('x'));
    const QString longest(20, QLatin1Char('x'));
    QTest::newRow("create") << two << QStringList{"create", "Work"} << "en" << 0
                            << "Configuration created successfully: Work"
                            << QStringList{"onboardConfig", "Game", "Work"};
    // The message follows --lang, while the name is kept as typed.
    QTest::newRow("create, in French") << two << QStringList{"create", "Travail"} << "fr" << 0
                                       << "Configuration créée avec succès: Travail"
                                       << QStringList{"onboardConfig", "Game", "Travail"};
    QTest::newRow("create, twenty characters")
        << two << QStringList{"create", longest} << "en" << 0 << "Configuration created successfully: " + longest
        << QStringList{"onboardConfig", "Game", longest};
    QTest::newRow("create, a special character")
        << two << QStringList{"create", "a/b"} << "en" << 2
        << "kv20ctl: The profile name cannot contain special characters: a/b" << QStringList();
    QTest::newRow("create, a name that exists")
        << two << QStringList{"create", "Game"} << "en" << 2
        << "kv20ctl: The name already exists, please re-enter: Game" << QStringList();
    QTest::newRow("create, too long") << two << QStringList{"create", tooLong} << "en" << 2
                                      << "kv20ctl: Configuration name length should be 1-20 characters: " + tooLong
                                      << QStringList();
    // Three spaces count as blank although the length would be allowed. The name is repeated as
    // given, so the expected line ends in spaces that must not be trimmed.
    QTest::newRow("create, blank") << two << QStringList{"create", "   "} << "en" << 2
                                   << "kv20ctl: The name cannot be left blank:    " << QStringList();
    // Six profiles are stored already, the built-in one and five more. A seventh is refused even
    // though its name is free and valid.
    QTest::newRow("create, a full list") << QStringList{"onboardConfig", "1", "2", "3", "4", "5"}
                                         << QStringList{"create", "Sixth"} << "en" << 2 << "kv20ctl: Max limit: Sixth"
                                         << QStringList();
    QTest::newRow("create, no name") << two << QStringList{"create"} << "en" << 2
                                     << "kv20ctl: wrong number of arguments for 'profile create'" << QStringList();

    QTest::newRow("rename") << two << QStringList{"rename", "Game", "Play"} << "en" << 0
                            << "Name modification successful: Play" << QStringList{"onboardConfig", "Play"};
    // The check for an existing name must leave out the profile being renamed, or this would be
    // refused as a duplicate of itself.
    QTest::newRow("rename to its own name")
        << two << QStringList{"rename", "Game", "Game"} << "en" << 0 << "Name modification successful: Game"
        << QStringList{"onboardConfig", "Game"};
    QTest::newRow("rename, a special character")
        << two << QStringList{"rename", "Game", "x*y"} << "en" << 2
        << "kv20ctl: The profile name cannot contain special characters: x*y" << QStringList();
    // Needs a third profile, so that the new name belongs to one that is not being renamed.
    QTest::newRow("rename to a name that exists")
        << QStringList{"onboardConfig", "Game", "Work"} << QStringList{"rename", "Game", "Work"} << "en" << 2
        << "kv20ctl: A profile with this name already exists: Work" << QStringList();
    QTest::newRow("rename, too long") << two << QStringList{"rename", "Game", tooLong} << "en" << 2
                                      << "kv20ctl: Configuration name length should be 1-20 characters: " + tooLong
                                      << QStringList();
    // The new name is valid and free, so the refusal is due to the profile and not to the name.
    QTest::newRow("rename the built-in profile")
        << two << QStringList{"rename", "onboardConfig", "Mine"} << "en" << 2
        << "kv20ctl: The built-in configuration cannot be renamed: Mine" << QStringList();
    QTest::newRow("rename a profile that is not there") << two << QStringList{"rename", "Nope", "Mine"} << "en" << 2
                                                        << "kv20ctl: no profile named 'Nope'" << QStringList();
    QTest::newRow("rename, no new name") << two << QStringList{"rename", "Game"} << "en" << 2
                                         << "kv20ctl: wrong number of arguments for 'profile rename'" << QStringList();
}

void TestKv20ctlCommands::profileCreateAndRename() {
    QFETCH(QStringList, stored);
    QFETCH(QStringList, args);
    QFETCH(QString, lang);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QStringList, names);
    UserConfig user;
    // The profiles as this user's first run stores them, under the row's names.
    const CtlRun first = user.run({QStringLiteral("set"), QStringLiteral("lod_value=1")});
    QVERIFY2(first.exitCode == 0, qPrintable(first.describe()));
    // The profile stored by the first run serves as a pattern, so the ones made below have real
    // buttons and settings.
    const Profile firstStored = user.activeProfile();
    ProfileList list;
    for (const QString &name : stored) {
        Profile p = firstStored;
        p.name = name;
        // True only while the list is still empty, which makes the first profile the single active
        // one.
        p.active = list.isEmpty();
        list << p;
    }
    QVERIFY(KeyValueStore(user.storePath()).setValue(kProfilesKey, profileListToJsonText(list)));
    // Taken after the prepared list is written, so that it holds the state the command under test
    // starts from.
    const QByteArray before = user.storeFile();

    const CtlRun run = user.run(
        QStringList{QStringLiteral("--lang=") + lang, QStringLiteral("--trace"), QStringLiteral("profile")} + args);
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.describe()));
    if (exitCode == 0) {
        // The line must be all there is on standard output, ended by one newline.
        QCOMPARE(QString::fromUtf8(run.out), said + QLatin1Char('\n'));
        QVERIFY2(run.ownErrorLines().isEmpty(), qPrintable(run.describe()));
    } else {
        QVERIFY2(run.out.isEmpty(), qPrintable(run.describe()));
        // Exactly one line of kv20ctl's own is allowed. The device layer's log, which --trace lets
        // through, is left out by ownErrorLines().
        QCOMPARE(run.ownErrorLines(), QList<QByteArray>{said.toUtf8()});
    }
    // Nothing reaches the mouse: no buttons, no settings.
    QVERIFY(commandFrames(run, 9).isEmpty());
    QVERIFY(commandFrames(run, 15).isEmpty());

    // Refused rows end here, with the store compared byte for byte.
    if (names.isEmpty()) {
        QCOMPARE(user.storeFile(), before);
        return;
    }
    const auto after = user.profiles();
    QVERIFY(after);
    QStringList afterNames;
    for (const Profile &p : *after)
        afterNames << p.name;
    // Order counts too: a new profile goes to the end, and a renamed one keeps its place.
    QCOMPARE(afterNames, names);
    // The active profile stays; a new one is a copy of it.
    for (int i = 0; i < after->size(); ++i)
        QCOMPARE(after->at(i).active, i == 0);
    // For a created profile this shows that it took over the active one's buttons. In the rename
    // rows it holds because all the profiles were prepared as copies of one.
    QCOMPARE(after->last().mouseKeys, after->first().mouseKeys);
}

// The worked example: the two pieces and the commit on the wire.
void TestKv20ctlCommands::macroUploadFromFile() {
    // Uploads kKeyAMacro and compares every byte sent, from the pieces of the image to the reads
    // that follow.
    UserConfig user;
    const QString file = user.file(QStringLiteral("macros.json"), kKeyAMacro);
    const CtlRun run = user.run({QStringLiteral("--trace"), QStringLiteral("macro"), QStringLiteral("upload"), file});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    // Two events from three actions: the delay is not counted.
    QVERIFY2(run.out.contains("1 macros (2 events)"), qPrintable(run.describe()));

    // The image is 2 + 62 + 12 = 76 bytes long, which does not fit into one frame with its 56
    // bytes of data.
    const QByteArray image = bytes({68, 0}) + QByteArray(62, '\0') + bytes({0, 0, 128, 0, 50, 0, 66, 4, 2, 0, 130, 4});
    const QList<QByteArray> pieces = commandFrames(run, 13);
    // Position 5 of a piece holds its length and position 6 its offset: 56 bytes at 0, then 20 at
    // 56. In both frames, position 4 equals the low byte of the sum of all that follows it: 56 +
    // 68 = 124 in the first, and 20 + 56 + 384 = 460, less 256, = 204 in the second.
    QCOMPARE(pieces, (QList<QByteArray>{padded(bytes({0, 85, 13, 0, 124, 56, 0, 0, 0}) + image.left(56)),
                                        padded(bytes({0, 85, 13, 0, 204, 20, 56, 0, 0}) + image.mid(56))}));
    QCOMPARE(commandFrames(run, 16), QList<QByteArray>{padded(bytes({0, 85, 16, 165, 34, 0, 0, 0, 5}))});
    // After the commit only the read-back of the 76 bytes the image occupies: two reads.
    const QList<QByteArray> written = run.written();
    // The check above has shown that the commit is there, so indexOf cannot return -1 and make the
    // list below start from the first frame.
    const qsizetype commit = written.indexOf(padded(bytes({0, 85, 16, 165, 34, 0, 0, 0, 5})));
    // A read names its length first and then its offset, low byte first: 56 bytes from 0 and 20
    // from 56, the same split as the upload.
    QCOMPARE(written.mid(commit + 1),
             (QList<QByteArray>{padded(bytes({6, 12, 56, 0, 0})), padded(bytes({6, 12, 20, 56, 0}))}));
    // A file upload leaves the stored macros alone.
    QVERIFY(!user.stored(kMacrosKey));
}

void TestKv20ctlCommands::macroUploadOfStoredList() {
    UserConfig user;
    {
        // The inner block ends the store object before kv20ctl starts and opens the same file.
        KeyValueStore store(user.storePath());
        QVERIFY(store.setValue(kMacrosKey, QString::fromUtf8(kKeyAMacro)));
    }
    const CtlRun listed = user.run({QStringLiteral("macro"), QStringLiteral("list")});
    QVERIFY2(listed.finished && listed.exitCode == 0, qPrintable(listed.describe()));
    // The line gives the macro's place in the list, its name, its key events and its stored type.
    QVERIFY2(listed.out.contains("0  KeyA tap  (2 events, mode 1)"), qPrintable(listed.describe()));

    // Without a file argument, upload takes the list from the store.
    const CtlRun run = user.run({QStringLiteral("--trace"), QStringLiteral("macro"), QStringLiteral("upload")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    const QList<QByteArray> pieces = commandFrames(run, 13);
    QCOMPARE(pieces.size(), 2);
    // The same header as the second piece in macroUploadFromFile, since the macro is the same and
    // only its source differs.
    QCOMPARE(pieces[1].left(9), bytes({0, 85, 13, 0, 204, 20, 56, 0, 0}));
    QCOMPARE(commandFrames(run, 16).size(), 1);
}

void TestKv20ctlCommands::macroUploadRefused_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("mentioned");

    // 495 events is the most the memory takes, so 496 is the first count to be refused, and the
    // message must state the limit.
    QTest::newRow("496 events") << macroWithEvents(496) << "495";
    // For a file that cannot be used, the message has to name the file.
    QTest::newRow("not JSON") << QByteArray("{{") << "macros.json";
    // Valid JSON, but a single object where a list of macros is expected.
    QTest::newRow("an object") << QByteArray(R"({"name":"m"})") << "macros.json";
}

void TestKv20ctlCommands::macroUploadRefused() {
    QFETCH(QByteArray, content);
    QFETCH(QString, mentioned);
    UserConfig user;
    const QString file = user.file(QStringLiteral("macros.json"), content);
    const CtlRun run = user.run({QStringLiteral("--trace"), QStringLiteral("macro"), QStringLiteral("upload"), file});
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.describe()));
    QVERIFY2(QString::fromUtf8(run.err).contains(mentioned), qPrintable(run.describe()));
    // Neither a piece nor a commit may go out: the refusal has to come before the first write, not
    // halfway through the upload.
    QVERIFY(commandFrames(run, 13).isEmpty());
    QVERIFY(commandFrames(run, 16).isEmpty());
}

// The stored macros are measured only when they are written: the refusal comes from the command
// set, and is told from a device failure by its kind, not by its words.
void TestKv20ctlCommands::storedMacrosBeyondTheMemoryRefused() {
    UserConfig user;
    {
        // The store accepts the list although it is too long to upload; the limit matters only to
        // the upload.
        KeyValueStore store(user.storePath());
        QVERIFY(store.setValue(kMacrosKey, QString::fromUtf8(macroWithEvents(496))));
    }
    const CtlRun run = user.run({QStringLiteral("--trace"), QStringLiteral("macro"), QStringLiteral("upload")});
    // The same exit code as for a file that is too long, although the refusal arises at a later
    // point.
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.describe()));
    QVERIFY2(QString::fromUtf8(run.err).contains(QLatin1String("495")), qPrintable(run.describe()));
    QVERIFY(commandFrames(run, 13).isEmpty());
    QVERIFY(commandFrames(run, 16).isEmpty());
}

// A fresh mouse's macro memory is erased (all 0xFF): 4096 bytes in 74 reads, printed 16 a line.
void TestKv20ctlCommands::macroDump() {
    UserConfig user;
    const CtlRun run = user.run({QStringLiteral("--trace"), QStringLiteral("macro"), QStringLiteral("dump")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    // trimmed() removes the last newline, which would otherwise add an empty line to the split.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    // 4096 bytes at 16 a line.
    QCOMPARE(lines.size(), 256);
    const QByteArray erased = QByteArray(16, char(0xFF)).toHex(' ');
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i], QByteArray::number(16 * i, 16).rightJustified(4, '0') + "  " + erased);

    QList<QByteArray> reads;
    // Keeps only the reads of macro memory, as the trace may hold other frames too.
    for (const QByteArray &f : run.written())
        if (f.startsWith(bytes({6, 12})))
            reads.append(f);
    QCOMPARE(reads.size(), 74);
    // 73 full reads of 56 bytes reach 4088, so the last one asks for the 8 bytes that remain. Its
    // offset goes out low byte first.
    QCOMPARE(reads.last().left(5), bytes({6, 12, 8, 4088 & 0xFF, 4088 >> 8}));
}

void TestKv20ctlCommands::resetRestoresFactorySettings() {
    UserConfig user;
    // Moves a value away from the factory setting first, so that the reset has something to undo.
    // Only the store carries the 1000 over, because the next run has a new virtual mouse.
    const CtlRun changed = user.run({QStringLiteral("set"), QStringLiteral("dpi1_value=1000")});
    QVERIFY2(changed.exitCode == 0, qPrintable(changed.describe()));
    QCOMPARE(user.activeProfile().defaultConfig.dpi1_value, std::optional<int>(1000));

    const CtlRun run = user.run({QStringLiteral("--trace"), QStringLiteral("reset")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.contains("Factory settings restored."), qPrintable(run.describe()));

    // After the sync: the settings record, read back, then the factory key frame, read back.
    const QList<QByteArray> written = run.written();
    // The sync's five reads and then two pairs of a write and its read-back.
    QCOMPARE(written.size(), 9);
    QCOMPARE(written[5].left(3), bytes({0, 85, 15}));
    // dpi1 is 0x0320 = 800 again, and not the 1000 from the store.
    QCOMPARE(written[5].mid(14, 2), bytes({0x20, 0x03}));
    QCOMPARE(written[6].left(3), bytes({0, 85, 14}));
    // Nine leading bytes, then the left button's four at position 9, the same ones keyAssigns
    // finds there.
    QCOMPARE(written[7].left(13), bytes({0, 85, 9, 165, 34, 44, 0, 0, 0, 32, 1, 0, 0}));
    // Position 45 is 9 + 4 * 9, a slot well past the six buttons, and it must be empty.
    QCOMPARE(written[7].mid(45, 4), bytes({0, 0, 0, 0}));
    QCOMPARE(written[8].left(3), bytes({0, 85, 8}));

    const Profile active = user.activeProfile();
    // The reset must reach the stored profile as well as the mouse.
    QCOMPARE(active.defaultConfig.dpi1_value, std::optional<int>(800));
    // Both fields describe the same byte in the mouse, so they have to be equal in the store too.
    QCOMPARE(active.defaultConfig.dpi_flag, active.defaultConfig.dpi_count);
    QCOMPARE(active.mouseKeys.size(), 6);
    // After a reset the stored name is the table's "backward", not the "Backward" that info shows
    // in English for the same button.
    QCOMPARE(active.mouseKeys[3].keyName, QStringLiteral("backward"));
}

// The commands run in processes of their own, so this one needs no GUI application.
QTEST_GUILESS_MAIN(TestKv20ctlCommands)
#include "test_kv20ctl_commands.moc"
