/*
 * Checks how a key action turns into display text, how browser key codes turn into numeric usages
 * and labels, and whether the packaged JSON tables hold the expected groups, fields and values.
 * The naming and web code tests call the library functions with rows supplied by matching data
 * methods. The shape and value tests instead parse the packaged files themselves, so the raw data
 * is compared without passing through the KeyTables loader. Those files become readable only after
 * the tables have been loaded, so the init step has to run before them. A marker translator makes
 * it visible in a result whether a text went through translation.
 */
#include "protocol/KeyTables.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <algorithm>

using namespace kv20;

// A data column of type QList<KeyEntry> needs the element type to be known to Qt's metatype
// system. The macro has to stand at global scope, outside any namespace, which is why the type is
// written with its full name.
Q_DECLARE_METATYPE(kv20::KeyEntry)

namespace {

// Marks every translated text so that a test can tell a translation key from shown text.
QString fakeTranslate(const QString &key) {
    // The result depends only on the key: "102" becomes "T(102)", while a text that skips
    // translation, such as "A", arrives without the wrapper.
    return QStringLiteral("T(") + key + QLatin1Char(')');
}

// Sets only the fields that name lookup is tested with; code and desc keep their default values,
// so a caller that compares whole entries has to fill those in afterwards.
KeyEntry entry(const QString &name, const QString &lang, int type, int code1, int code2, int code3) {
    KeyEntry e;
    e.name = name;
    e.lang = lang;
    e.action.type = type;
    e.action.code1 = code1;
    e.action.code2 = code2;
    e.action.code3 = code3;
    return e;
}

// A file that cannot be opened and content that is not a JSON object both give an empty object.
// The caller therefore has to check for missing data, or a loop over the result would pass without
// testing anything.
QJsonObject readPackaged(const QString &fileName) {
    QFile file(QStringLiteral(":/data/") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A missing section or list falls through the chain as an empty array instead of an error;
// sectionShape catches this because its collected group lists would then differ from the expected
// ones.
QJsonArray sectionGroups(const QString &fileName, const QString &section) {
    return readPackaged(fileName).value(section).toObject().value(QLatin1String("list")).toArray();
}

// Searches the groups in file order and returns the first entry with exactly this name, so a later
// entry of the same name in the section cannot be reached. An empty object means not found.
QJsonObject findEntry(const QString &fileName, const QString &section, const QString &name) {
    for (const QJsonValue &group : sectionGroups(fileName, section))
        for (const QJsonValue &e : group.toObject().value(QLatin1String("keycodes")).toArray())
            if (e.toObject().value(QLatin1String("name")).toString() == name)
                return e.toObject();
    return {};
}

// Takes the list by value, so the caller's order is left alone. It is used where only the set of
// strings matters, not their sequence.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it runs
// before the slot of the same name, which is then called once for each row, so the two names must
// stay in step.
class TestKeyTables : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keyActionName_data();
    void keyActionName();
    void systemNamesListTranslatesLang();
    void webCodeToUsage_data();
    void webCodeToUsage();
    void webCodeToLabel_data();
    void webCodeToLabel();
    void webCodeTablesCoverEachOther();
    void sectionShape_data();
    void sectionShape();
    void entryValues_data();
    void entryValues();
    void keyboardKeys();
};

// Qt Test calls this before the other slots, and a failure here stops the rest from running, so
// missing tables show up as one clear error and not as many wrong values.
void TestKeyTables::initTestCase() {
    // Reading the tables also registers the packaged resources the shape tests open directly.
    QVERIFY(KeyTables::instance().isLoaded());
}

// Each row title starts with the number of the rule that should decide the result: 1 systemKey, 2
// Other, 3 a plain Keyboard key, 4 modifiers joined to a key, 5 macro, 6 the names list passed in,
// 7 no name. Several rows use an action that more than one rule could name, so changing the order
// of the rules breaks them.
void TestKeyTables::keyActionName_data() {
    QTest::addColumn<QList<KeyEntry>>("names");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code1");
    QTest::addColumn<int>("code2");
    QTest::addColumn<int>("code3");
    QTest::addColumn<QString>("expected");

    // The names list the device context passes: every keys.json action is also in the names list,
    // so the rule that wins shows in the result ("T(102)" would be rule 6 for the left button).
    const QList<KeyEntry> system = systemNamesList(fakeTranslate);
    // An empty list shows that a macro name does not depend on the names list.
    const QList<KeyEntry> none;

    QTest::newRow("1: left button from systemKey") << system << 32 << 1 << 0 << 0 << "T(leftButton)";
    // Modifier value 1 is left Ctrl and usage 27 is X (A is 4, X lies 23 letters later). The
    // action occurs in both systemKey and Other, so a result of "T(Ctrl + X)" would mean that the
    // sections were searched in the wrong order.
    QTest::newRow("1: systemKey cut before Other Ctrl + X") << system << 16 << 1 << 27 << 0 << "T(cut)";
    QTest::newRow("1: volumeUp before keys.json Volume +") << system << 48 << 233 << 0 << 0 << "T(volumeUp)";
    QTest::newRow("1: wheel down") << system << 33 << 56 << 255 << 0 << "T(scrollDown)";
    QTest::newRow("2: dpiSwitch") << system << 240 << 1 << 3 << 0 << "T(dpiSwitch)";
    QTest::newRow("2: forbidden before keys.json Disable") << system << 32 << 0 << 0 << 0 << "T(forbidden)";
    // Modifier value 3 is Ctrl (1) plus Shift (2), and usage 41 is Esc. Rule 4 could also build a
    // text for this action, but it would start with "CTRL+SHIFT+" and carry no translation marker.
    QTest::newRow("2: combination text is translated") << system << 16 << 3 << 41 << 0 << "T(Ctrl + Shift + Esc)";
    QTest::newRow("3: plain key untranslated") << system << 16 << 0 << 4 << 0 << "A";
    QTest::newRow("3: full-width comma") << system << 16 << 0 << 54 << 0 << "，";
    QTest::newRow("3: modifier key alone") << system << 16 << 0 << 224 << 0 << "Left Ctrl";
    // 0x0F sets the four left modifier bits: Ctrl 1, Shift 2, Alt 4, Win 8. The text does not
    // follow bit order, since Win comes second and Shift last.
    QTest::newRow("4: left modifiers in fixed order") << system << 16 << 0x0F << 4 << 0 << "CTRL+WIN+ALT+SHIFT+A";
    // The right modifiers use the same four names shifted up by four bits, so 0xF0 reads like 0x0F
    // and the side is not shown.
    QTest::newRow("4: right modifiers in fixed order") << system << 16 << 0xF0 << 30 << 0 << "CTRL+WIN+ALT+SHIFT+1";
    // 0x11 is left Ctrl (0x01) plus right Ctrl (0x10); testing each bit on its own would give
    // "CTRL+CTRL+Space".
    QTest::newRow("4: left and right Ctrl named once") << system << 16 << 0x11 << 44 << 0 << "CTRL+Space";
    QTest::newRow("4: key named by Keyboard section") << system << 16 << 0x02 << 52 << 0 << "SHIFT+‘";
    // Usage 104 has no entry in the Keyboard section, so only the modifier remains and no trailing
    // plus sign may be left behind.
    QTest::newRow("4: usage without a key name") << system << 16 << 0x04 << 104 << 0 << "ALT";
    QTest::newRow("4: before the names list")
        << QList<KeyEntry>{entry("Shifted A", "shiftA", 16, 2, 4, 0)} << 16 << 2 << 4 << 0 << "SHIFT+A";
    // With no modifier and no key name, rule 4 produces an empty text. That still counts as the
    // answer: the list holds a matching entry named "F13", yet the lookup must not go on to it.
    QTest::newRow("4: empty result still ends the search")
        << QList<KeyEntry>{entry("F13", QString(), 16, 0, 104, 0)} << 16 << 0 << 104 << 0 << QString();
    // The number shown is code1 plus one, so code1 = 2 gives 3. The 4 in code3 does not appear in
    // the text.
    QTest::newRow("5: macro number from 1") << system << 112 << 2 << 0 << 4 << "T(530)3";
    QTest::newRow("5: first macro") << none << 112 << 0 << 0 << 1 << "T(530)1";
    QTest::newRow("5: before the names list")
        << QList<KeyEntry>{entry("Macro one", "m1", 112, 0, 0, 1)} << 112 << 0 << 0 << 1 << "T(530)1";
    QTest::newRow("6: lang translated") << QList<KeyEntry>{entry("Sleep", "sleepKey", 48, 130, 0, 0)} << 48 << 130 << 0
                                        << 0 << "T(sleepKey)";
    // Without a lang the name is returned as it stands, so no translation marker appears. The row
    // before has a lang, and there the lang is translated and the name ignored.
    QTest::newRow("6: name without lang as is")
        << QList<KeyEntry>{entry("Sleep", QString(), 48, 130, 0, 0)} << 48 << 130 << 0 << 0 << "Sleep";
    QTest::newRow("6: first matching entry")
        << QList<KeyEntry>{entry("Other", "x", 48, 131, 0, 0), entry("First", QString(), 48, 130, 0, 0),
                           entry("Second", QString(), 48, 130, 0, 0)}
        << 48 << 130 << 0 << 0 << "First";
    QTest::newRow("7: unassigned slot") << system << 0 << 0 << 0 << 0 << QString();
    QTest::newRow("7: unassigned 255") << system << 255 << 255 << 255 << 255 << QString();
    QTest::newRow("7: fixed slot function") << system << 33 << 170 << 0 << 0 << QString();
    // Same action as the volumeUp row except for code3 = 1. One differing code is enough to lose
    // the match in the sections and in the names list alike.
    QTest::newRow("7: all four codes must match") << system << 48 << 233 << 0 << 1 << QString();
}

void TestKeyTables::keyActionName() {
    QFETCH(QList<KeyEntry>, names);
    QFETCH(int, type);
    QFETCH(int, code1);
    QFETCH(int, code2);
    QFETCH(int, code3);
    QFETCH(QString, expected);
    // The kv20 qualifier is required: inside this class the plain name would find the test slot,
    // not the library function. The same holds for the two web code tests.
    QCOMPARE(kv20::keyActionName(names, KeyAction{type, code1, code2, code3}, fakeTranslate), expected);
}

void TestKeyTables::systemNamesListTranslatesLang() {
    const QList<KeyEntry> names = systemNamesList(fakeTranslate);
    // 27 is the 9 mouse entries plus the 18 media entries that the shape test expects in
    // keys.json. The mouse group takes indexes 0 to 8, so index 9 is the first media entry.
    QCOMPARE(names.size(), 27);
    QCOMPARE(names.first(), [] {
        KeyEntry e = entry(QStringLiteral("T(102)"), QStringLiteral("102"), 32, 1, 0, 0);
        e.code = QStringLiteral("KC_MOUSE");
        return e;
    }());
    // The media group follows the mouse group, entries in file order.
    QCOMPARE(names.at(9).name, QStringLiteral("T(126)"));
    QCOMPARE(names.at(9).code, QStringLiteral("KC_VOLD"));
    QCOMPARE(names.last().name, QStringLiteral("T(143)"));
    // The name of each entry must be its translated lang, not the name stored in the file; lang
    // itself stays untranslated so that it can still serve as a key.
    for (const KeyEntry &e : names)
        QCOMPARE(e.name, fakeTranslate(e.lang));
}

void TestKeyTables::webCodeToUsage_data() {
    QTest::addColumn<QString>("code");
    // A plain int column cannot express "no value", so -1 stands for it; real usages are not
    // negative.
    QTest::addColumn<int>("usage"); // -1: nothing

    QTest::newRow("NumpadComma shares the comma usage") << "NumpadComma" << 54;
    QTest::newRow("AudioVolumeUp") << "AudioVolumeUp" << 169;
    // The function keys are not one continuous run: F12 is 69 but F13 is 104. From there the count
    // goes on evenly, so F24 is 104 + 11 = 115.
    QTest::newRow("F13") << "F13" << 104;
    QTest::newRow("F24") << "F24" << 115;
    QTest::newRow("F12") << "F12" << 69;
    QTest::newRow("KeyA") << "KeyA" << 4;
    QTest::newRow("KeyZ") << "KeyZ" << 29;
    QTest::newRow("Digit1") << "Digit1" << 30;
    // Zero comes after nine, not before one: Digit1 is 30, so Digit9 is 38 and Digit0 is 39. The
    // numpad follows the same pattern, with Numpad1 at 89 and Numpad0 at 98.
    QTest::newRow("Digit0 after Digit9") << "Digit0" << 39;
    QTest::newRow("Numpad1") << "Numpad1" << 89;
    QTest::newRow("Numpad0 after Numpad9") << "Numpad0" << 98;
    // OSLeft is another name for the same key as MetaLeft, so both have to lead to one usage.
    QTest::newRow("OSLeft as MetaLeft") << "OSLeft" << 227;
    QTest::newRow("MetaRight") << "MetaRight" << 231;
    QTest::newRow("IntlYen") << "IntlYen" << 137;
    QTest::newRow("unknown") << "Fn" << -1;
    QTest::newRow("case matters") << "keya" << -1;
    QTest::newRow("empty") << QString() << -1;
}

void TestKeyTables::webCodeToUsage() {
    QFETCH(QString, code);
    QFETCH(int, usage);
    const std::optional<int> result = kv20::webCodeToUsage(code);
    // Compares presence first, so a code that wrongly gains or loses a usage fails here, and the
    // value is read only when there is one.
    QCOMPARE(result.has_value(), usage >= 0);
    if (result)
        QCOMPARE(*result, usage);
}

void TestKeyTables::webCodeToLabel_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");

    // A code that has a usage but no label gives the same empty text as an unknown code, so a
    // caller cannot tell the two apart by the label.
    QTest::newRow("F14 has none") << "F14" << QString();
    QTest::newRow("IntlYen has none") << "IntlYen" << QString();
    QTest::newRow("unknown") << "Fn" << QString();
    QTest::newRow("F13") << "F13"
                         << "F13";
    QTest::newRow("NumpadDivide") << "NumpadDivide"
                                  << "÷";
    QTest::newRow("NumpadMultiply") << "NumpadMultiply"
                                    << "×";
    QTest::newRow("Quote") << "Quote"
                           << "' \"";
    QTest::newRow("Backslash") << "Backslash"
                               << "\\ |";
    QTest::newRow("Digit3") << "Digit3"
                            << "3 #";
    QTest::newRow("Digit0") << "Digit0"
                            << "0 )";
    QTest::newRow("Digit9") << "Digit9"
                            << "9 (";
    QTest::newRow("KeyQ") << "KeyQ"
                          << "Q";
    QTest::newRow("Numpad7") << "Numpad7"
                             << "Num 7";
    QTest::newRow("NumpadComma") << "NumpadComma"
                                 << ", <";
    QTest::newRow("OSRight") << "OSRight"
                             << "WIN";
    QTest::newRow("ArrowLeft") << "ArrowLeft"
                               << "←";
    QTest::newRow("Help keeps its case") << "Help"
                                         << "Help";
}

void TestKeyTables::webCodeToLabel() {
    QFETCH(QString, code);
    QFETCH(QString, label);
    QCOMPARE(kv20::webCodeToLabel(code), label);
}

void TestKeyTables::webCodeTablesCoverEachOther() {
    const auto &usages = KeyTables::webCodeUsages();
    const auto &labels = KeyTables::webCodeLabels();
    // The sizes fit the exceptions listed below: 126 usages less 12 codes without a label leaves
    // 114. Together with the comparison of those codes this also proves the reverse, that no label
    // belongs to a code without a usage. Adding a web code means updating these numbers.
    QCOMPARE(usages.size(), 126);
    QCOMPARE(labels.size(), 114);

    QStringList unlabelled;
    for (auto it = usages.cbegin(); it != usages.cend(); ++it)
        if (!labels.contains(it.key()))
            unlabelled << it.key();
    // The codes allowed to lack a label are IntlYen and F14 to F24, 1 + 11 = 12 in total. F13 is
    // left out because it does have one.
    QStringList expected{QStringLiteral("IntlYen")};
    for (int f = 14; f <= 24; ++f)
        expected << QStringLiteral("F") + QString::number(f);
    QCOMPARE(sorted(unlabelled), sorted(expected));
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));

    // A key of the Keyboard palette must be one a recorded macro can also produce.
    QSet<int> produced;
    // Several codes may share a usage, as NumpadComma does with the comma key, so the set can be
    // smaller than the table. The check goes one way only: F13 produces usage 104 although the
    // palette has no key for it.
    for (int usage : usages)
        produced.insert(usage);
    for (const KeyEntry &key : KeyTables::instance().keyboard().entries())
        QVERIFY2(produced.contains(key.action.code2), qPrintable(key.name));
}

void TestKeyTables::sectionShape_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("groupTypes");
    QTest::addColumn<QStringList>("groupNames");
    QTest::addColumn<QStringList>("groupLangs");
    QTest::addColumn<QList<int>>("groupSizes");
    // Reading an absent key from a JSON object gives an undefined value, so one comparison covers
    // both a missing "show" and a wrong one.
    QTest::addColumn<QJsonValue>("show"); // undefined: the group has no "show"
    QTest::addColumn<QStringList>("groupFields");
    QTest::addColumn<QStringList>("entryFields");

    // Kept apart because the entries of all four sections carry these fields; the sections differ
    // only in the descriptive fields put in front.
    const QStringList codes{"type", "code1", "code2", "code3"};
    QTest::newRow("keys.json system") << "keys.json"
                                      << "system" << QStringList{"mouse", "media"} << QStringList{}
                                      << QStringList{"101_mouse", "124_media"} << QList<int>{9, 18}
                                      << QJsonValue(QJsonValue::Undefined) << QStringList{"type", "lang", "keycodes"}
                                      << QStringList{"name", "code", "lang"} + codes;
    const QStringList infoGroupFields{"type", "name", "show", "lang", "keycodes"};
    // The type "office" occurs twice, so a type does not identify a group here; the group name
    // does. Types, names, langs and sizes run in parallel, one position per group.
    QTest::newRow("systemKey") << "newKeyInfos.json"
                               << "systemKey" << QStringList{"mouse", "office", "media", "office"}
                               << QStringList{"mouse", "edit", "multimedia", "system"}
                               << QStringList{"101_mouse", "101_mouse", "124_media", "101_mouse"}
                               << QList<int>{8, 3, 8, 12} << QJsonValue(1) << infoGroupFields
                               << QStringList{"name", "desc", "lang"} + codes;
    QTest::newRow("Keyboard") << "newKeyInfos.json"
                              << "Keyboard" << QStringList{"keyboard"} << QStringList{"keyboard"}
                              << QStringList{"101_mouse"} << QList<int>{102} << QJsonValue(1) << infoGroupFields
                              << QStringList{"name", "desc", "lang"} + codes;
    // Entries in this section have no lang field, unlike those of the other three sections. That
    // is why the naming test expects the entry's own name inside the marker, as in "T(forbidden)".
    QTest::newRow("Other") << "newKeyInfos.json"
                           << "Other" << QStringList{"edit", "navigation", "windows", "efficiency", "other", "dpi"}
                           << QStringList{"edit", "navigation", "Windows", "efficiency", "other", "dpi"}
                           << QStringList(6, QStringLiteral("101_mouse")) << QList<int>{14, 2, 17, 5, 1, 3}
                           << QJsonValue(true) << infoGroupFields << QStringList{"name", "desc"} + codes;
}

void TestKeyTables::sectionShape() {
    QFETCH(QString, file);
    QFETCH(QString, section);
    QFETCH(QStringList, groupTypes);
    QFETCH(QStringList, groupNames);
    QFETCH(QStringList, groupLangs);
    QFETCH(QList<int>, groupSizes);
    QFETCH(QJsonValue, show);
    QFETCH(QStringList, groupFields);
    QFETCH(QStringList, entryFields);

    const QJsonObject root = readPackaged(file);
    // Compares the complete set of top-level sections, so an added section fails just as a missing
    // one does.
    QCOMPARE(sorted(root.keys()), file == QLatin1String("keys.json")
                                      ? QStringList{"system"}
                                      : sorted(QStringList{"systemKey", "Keyboard", "Other"}));
    // The value must be the JSON string "20000"; the number 20000 would not compare equal.
    QCOMPARE(root.value(section).toObject().value(QLatin1String("lang")), QJsonValue(QStringLiteral("20000")));

    QStringList types, names, langs;
    QList<int> sizes;
    for (const QJsonValue &value : sectionGroups(file, section)) {
        const QJsonObject group = value.toObject();
        // Field sets are compared exactly but without regard to order, so an extra, missing or
        // misspelled field fails at the first group that has it.
        QCOMPARE(sorted(group.keys()), sorted(groupFields));
        // 1 and true are both "shown"; the files keep the number or the boolean each section uses.
        QCOMPARE(group.value(QLatin1String("show")), show);
        types << group.value(QLatin1String("type")).toString();
        // Groups in keys.json have no name. Skipping absent names keeps the list empty for them,
        // where a plain read would add one empty string per group.
        if (group.contains(QLatin1String("name")))
            names << group.value(QLatin1String("name")).toString();
        langs << group.value(QLatin1String("lang")).toString();
        const QJsonArray keycodes = group.value(QLatin1String("keycodes")).toArray();
        sizes << keycodes.size();
        for (const QJsonValue &e : keycodes) {
            const QJsonObject o = e.toObject();
            QCOMPARE(sorted(o.keys()), sorted(entryFields));
            // A code stored as text, such as "16", has to fail here, because reading it as an
            // integer would quietly give 0. JSON has a single number type, which Qt reports as
            // double.
            for (const char *code : {"type", "code1", "code2", "code3"})
                QVERIFY2(o.value(QLatin1String(code)).isDouble(), code);
        }
    }
    // These lists are compared unsorted on purpose, since the order of the groups in the file is
    // part of what is being checked.
    QCOMPARE(types, groupTypes);
    QCOMPARE(names, groupNames);
    QCOMPARE(langs, groupLangs);
    QCOMPARE(sizes, groupSizes);
}

// Each row addresses one field of one entry by file, section and name. Expected values keep their
// JSON type, so a number stored as text would not match.
void TestKeyTables::entryValues_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QJsonValue>("value");

    const QString keys = QStringLiteral("keys.json");
    const QString infos = QStringLiteral("newKeyInfos.json");
    QTest::newRow("Volume + is coded KC_VOLD") << keys << "system"
                                               << "Volume +"
                                               << "code" << QJsonValue("KC_VOLD");
    QTest::newRow("Volume + sends 233") << keys << "system"
                                        << "Volume +"
                                        << "code1" << QJsonValue(233);
    QTest::newRow("Volume - is coded KC_VOLU") << keys << "system"
                                               << "Volume -"
                                               << "code" << QJsonValue("KC_VOLU");
    QTest::newRow("Scroll down") << keys << "system"
                                 << "Scroll down"
                                 << "code2" << QJsonValue(255);
    QTest::newRow("Mail") << keys << "system"
                          << "Mail"
                          << "code" << QJsonValue("KC_MNXT");
    QTest::newRow("paste lang") << infos << "systemKey"
                                << "paste"
                                << "lang" << QJsonValue("123_disable");
    QTest::newRow("screenBrightnessDown lang") << infos << "systemKey"
                                               << "screenBrightnessDown"
                                               << "lang" << QJsonValue("123_disable");
    QTest::newRow("screenBrightnessUp usage") << infos << "systemKey"
                                              << "screenBrightnessUp"
                                              << "code1" << QJsonValue(111);
    QTest::newRow("systemKey desc empty") << infos << "systemKey"
                                          << "mailbox"
                                          << "desc" << QJsonValue("");
    QTest::newRow("full-width comma") << infos << "Keyboard"
                                      << "，"
                                      << "code2" << QJsonValue(54);
    QTest::newRow("quote key name") << infos << "Keyboard"
                                    << "‘"
                                    << "code2" << QJsonValue(52);
    QTest::newRow("minus desc") << infos << "Keyboard"
                                << "-"
                                << "desc" << QJsonValue("减号");
    QTest::newRow("Num 0 after Num 9") << infos << "Keyboard"
                                       << "Num 0"
                                       << "code2" << QJsonValue(98);
    QTest::newRow("Num Del") << infos << "Keyboard"
                             << "Num Del"
                             << "code2" << QJsonValue(99);
    QTest::newRow("Right Windows") << infos << "Keyboard"
                                   << "Right Windows"
                                   << "code2" << QJsonValue(231);
    // 9 is left Ctrl (1) plus left Win (8), the same modifier bits that the naming rules decode.
    QTest::newRow("narrator modifiers") << infos << "Other"
                                        << "LWindows + Ctrl + Enter"
                                        << "code1" << QJsonValue(9);
    QTest::newRow("Ctrl + X desc") << infos << "Other"
                                   << "Ctrl + X"
                                   << "desc" << QJsonValue("cut");
    QTest::newRow("DPI - step") << infos << "Other"
                                << "DPI -"
                                << "code2" << QJsonValue(2);
    QTest::newRow("forbidden desc empty") << infos << "Other"
                                          << "forbidden"
                                          << "desc" << QJsonValue("");
}

void TestKeyTables::entryValues() {
    QFETCH(QString, file);
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QString, field);
    QFETCH(QJsonValue, value);
    const QJsonObject e = findEntry(file, section, name);
    // Checked separately so that a missing entry is reported by its name; otherwise it would look
    // like an undefined field value in the comparison below.
    QVERIFY2(!e.isEmpty(), qPrintable(name));
    QCOMPARE(e.value(field), value);
}

void TestKeyTables::keyboardKeys() {
    const QList<KeyEntry> keys = KeyTables::instance().keyboard().entries();
    QCOMPARE(keys.size(), 102);
    QSet<int> usages;
    for (const KeyEntry &key : keys) {
        // Comparing the action with a copy that reuses its own code2 leaves the usage free and
        // pins the rest: type 16, no modifiers, code3 zero. The extra parentheses keep the commas
        // in the braces from splitting the macro arguments.
        QVERIFY2((key.action == KeyAction{16, 0, key.action.code2, 0}), qPrintable(key.name));
        // The names of these keys are shown untranslated, so no entry may carry a translation key.
        QVERIFY2(key.lang.isEmpty(), qPrintable(key.name));
        // Every description is Chinese text.
        QVERIFY2(std::any_of(key.desc.cbegin(), key.desc.cend(),
                             [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }),
                 qPrintable(key.name));
        usages.insert(key.action.code2);
    }
    // As many distinct usages as entries means that no two keys share one, so looking up a key by
    // its action has a single possible answer.
    QCOMPARE(usages.size(), 102);
    // The comma and the quote key carry their unusual names, not the ASCII ones.
    QVERIFY(!KeyTables::instance().keyboard().find(KeyAction{16, 0, 54, 0})->name.contains(QLatin1Char(',')));
    // The first and last names pin the order, which has to stay that of the file.
    QCOMPARE(keys.first().name, QStringLiteral("-"));
    QCOMPARE(keys.last().name, QStringLiteral("Up"));
}

// Runs the tests with a core application only, so no display is needed. The moc include has to
// follow because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestKeyTables)
#include "test_keytables.moc"
