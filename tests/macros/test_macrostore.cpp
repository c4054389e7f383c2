// MacroStore against a key-value store file in a temporary directory: what each change stores,
// mouse-button codes kept as stored, per-product lists and stored text that is no macro list.

#include "macros/MacroStore.h"
#include "storage/KeyValueStore.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace kv20;

namespace {

const QString kCable = QStringLiteral("Gaming Mouse KV20");
// Written out in full instead of being built from kCable, so a changed prefix in the store's keys
// fails here. The key is "macro_" followed by the product name, spaces included.
const QString kCableKey = QStringLiteral("macro_Gaming Mouse KV20");
const QString kOtherKey = QStringLiteral("macro_KV20 Pro");

// A recorded right click (button as text), one picked in the editor (button as number), a pause
// typed by hand and a key event: the forms a stored list holds.
const QString kStoredList =
    QStringLiteral(R"([{"name":"Clicks","type":2,"actions":[)"
                   R"({"id":"7d1f3c2a-4b5e-4f60-8a71-92b3c4d5e6f7","type":3,"webCode":"2","action":"mousedown"},)"
                   R"({"id":"0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d","type":2,"action":"time","delay":16000},)"
                   R"({"id":"1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e","type":3,"webCode":2,"action":"mouseup"},)"
                   R"({"id":"2c3d4e5f-6a7b-4c8d-9e0f-1a2b3c4d5e6f","type":1,"webCode":"ShiftLeft","action":"keydown"},)"
                   R"({"id":"3d4e5f6a-7b8c-4d9e-8f0a-2b3c4d5e6f7a","type":2,"action":"","delay":37}]},)"
                   R"({"name":"未命名","type":4,"actions":[]}])");

// Keeps order and repeats, so one comparison checks how many macros there are, what they are
// called and where they stand.
QStringList names(const MacroList &list) {
    QStringList result;
    for (const auto &m : list)
        result.append(m.name);
    return result;
}

// Leaves delay unset. An unset field is left out of the stored JSON, which is why the expected
// text for these events has no "delay".
MacroAction keyEvent(const QString &id, const QString &code, const QString &action) {
    MacroAction a;
    a.id = id;
    a.type = 1;
    a.webCode = QJsonValue(code);
    a.action = action;
    return a;
}

} // namespace

// Each test seeds or leaves empty a store file of its own, loads it through initMacro() and then
// changes the list. The result is checked in two places: the list in memory and the exact text on
// disk. Since whole strings are compared, the order of the JSON fields is part of what these tests
// fix.
class TestMacroStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<KeyValueStore> m_kv;

    // Reads through a new store, so a change that reached m_kv but not the file is noticed.
    // "<absent>" tells a missing key from an empty value.
    QString onDisk(const QString &key) const {
        return KeyValueStore(m_path).value(key).value_or(QStringLiteral("<absent>"));
    }

    // Parses the file directly, to find keys whose names the test doesn't know beforehand. A file
    // that doesn't exist yet gives an empty list.
    QStringList storedKeys() const {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().keys();
    }

private slots:
    // The instance path is set before any test builds a store, so it lies in the temporary
    // directory from the start.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        KeyValueStore::setInstancePath(m_dir.filePath(QStringLiteral("instance.json")));
    }

    // Called before every test function and data row; the growing number gives each an unused
    // file, which doesn't exist until something is stored.
    void init() {
        static int run = 0;
        m_path = m_dir.filePath(QStringLiteral("store-%1.json").arg(++run));
        m_kv = std::make_unique<KeyValueStore>(m_path);
    }

    void createAndDeleteStoreTheWholeList() {
        MacroStore store(m_kv.get());
        // Before the product is known nothing is written.
        store.createMacro(QStringLiteral("early"));
        // Checks for the file itself, not just a key: without a product there is no key to store
        // under, so the early macro must not cause a write.
        QVERIFY(!QFileInfo::exists(m_path));
        // Clears what the early call may have left in memory before the product is set.
        store.setMacroList(MacroList());

        QCOMPARE(store.initMacro(kCable), MacroList());
        QCOMPARE(store.storageKey(), kCableKey);
        QVERIFY(store.macroList().isEmpty());
        // Loading a product that has no list doesn't create an entry for it; the first change
        // does.
        QCOMPARE(onDisk(kCableKey), QStringLiteral("<absent>"));

        store.createMacro(QStringLiteral("Burst"));
        // A new macro starts with type 0 and no actions, and the whole list is stored at once.
        QCOMPARE(onDisk(kCableKey), QStringLiteral(R"([{"name":"Burst","type":0,"actions":[]}])"));

        store.deleteMacro(0);
        QVERIFY(store.macroList().isEmpty());
        // Deleting the last macro stores an empty list and keeps the key, unlike a product that
        // never had one.
        QCOMPARE(onDisk(kCableKey), QStringLiteral("[]"));

        MacroStore nextVisit(m_kv.get());
        QCOMPARE(nextVisit.initMacro(kCable), MacroList());
        QVERIFY(nextVisit.macroList().isEmpty());
    }

    void storedListIsKeptAsStored() {
        m_kv->setValue(kCableKey, kStoredList);
        MacroStore store(m_kv.get());
        const MacroList loaded = store.initMacro(kCable);
        QCOMPARE(loaded, store.macroList());
        QCOMPARE(names(loaded), (QStringList{"Clicks", "未命名"}));
        QCOMPARE(loaded[0].type, 2);
        QCOMPARE(loaded[1].type, 4);

        const QList<MacroAction> &actions = loaded[0].actions;
        QCOMPARE(actions.size(), 5);
        // The two button events differ only in how the code is written, "2" as text and 2 as a
        // number. The JSON type is kept, because converting one into the other would change the
        // stored list on the next save.
        QVERIFY(actions[0].webCode && actions[0].webCode->isString());
        QCOMPARE(actions[0].webCode->toString(), QStringLiteral("2"));
        QVERIFY(actions[2].webCode && actions[2].webCode->isDouble());
        QCOMPARE(actions[2].webCode->toInt(), 2);
        // The fallback -1 makes a missing delay fail the comparison instead of reading an empty
        // optional.
        QCOMPARE(actions[1].delay.value_or(-1), 16000);
        QCOMPARE(actions[1].action.value_or(QStringLiteral("<absent>")), QStringLiteral("time"));
        QVERIFY(!actions[1].webCode.has_value());
        // This pause has an action that is present but empty. It must stay apart from a missing
        // one, or writing the list back would drop the field.
        QCOMPARE(actions[4].action.value_or(QStringLiteral("<absent>")), QString());
        QVERIFY(!actions[3].delay.has_value());

        // Loading writes nothing; a change writes the list back with every item as it was.
        QCOMPARE(onDisk(kCableKey), kStoredList);
        store.changeMacroName(1, QStringLiteral("Renamed"));
        // The expected text is the stored one with just the name replaced, so a lost field, a
        // changed number or another field order in either macro would fail.
        QCOMPARE(onDisk(kCableKey), QString(kStoredList).replace(QStringLiteral("未命名"), QStringLiteral("Renamed")));
    }

    // checkName() answers whether a name is in use but doesn't stop createMacro() from adding it
    // again; refusing a duplicate is up to the caller.
    void sameNamesAreAllowed() {
        MacroStore store(m_kv.get());
        store.initMacro(kCable);
        QVERIFY(!store.checkName(QStringLiteral("Dup")));
        store.createMacro(QStringLiteral("Dup"));
        store.createMacro(QStringLiteral("Dup"));
        QCOMPARE(names(store.macroList()), (QStringList{"Dup", "Dup"}));
        QVERIFY(store.checkName(QStringLiteral("Dup")));
        // The match is exact: another case or a trailing space makes a different name, and an
        // empty name isn't in use here.
        QVERIFY(!store.checkName(QStringLiteral("dup")));
        QVERIFY(!store.checkName(QStringLiteral("Dup ")));
        QVERIFY(!store.checkName(QString()));
        QCOMPARE(onDisk(kCableKey), QStringLiteral(R"([{"name":"Dup","type":0,"actions":[]},)"
                                                   R"({"name":"Dup","type":0,"actions":[]}])"));
    }

    void productsKeepSeparateLists() {
        MacroStore cable(m_kv.get());
        cable.initMacro(kCable);
        cable.createMacro(QStringLiteral("Cable macro"));

        // Both stores work on the same key-value store at the same time, so this shows that saving
        // one product's list leaves the other's alone.
        MacroStore other(m_kv.get());
        QCOMPARE(other.initMacro(QStringLiteral("KV20 Pro")), MacroList());
        QCOMPARE(other.storageKey(), kOtherKey);
        other.createMacro(QStringLiteral("Pro macro"));
        other.createMacro(QStringLiteral("Pro macro 2"));

        // Fresh objects load both lists again, so the names come from what was stored and not from
        // the first two objects' memory.
        MacroStore cableAgain(m_kv.get());
        QCOMPARE(names(cableAgain.initMacro(kCable)), QStringList{"Cable macro"});
        MacroStore otherAgain(m_kv.get());
        QCOMPARE(names(otherAgain.initMacro(QStringLiteral("KV20 Pro"))), (QStringList{"Pro macro", "Pro macro 2"}));
    }

    // Text that parses isn't enough: an object, a number, a string and null are valid JSON but no
    // list, so they are treated like broken text.
    void unreadableStoredValue_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("not JSON") << QStringLiteral(R"([{"name":"Clicks",)");
        QTest::newRow("object") << QStringLiteral(R"({"name":"Clicks","type":0,"actions":[]})");
        QTest::newRow("number") << QStringLiteral("5");
        QTest::newRow("text") << QStringLiteral("\"Clicks\"");
        QTest::newRow("null") << QStringLiteral("null");
        QTest::newRow("empty text") << QString();
        // The brackets match up, but 3000 levels are more than Qt's JSON parser accepts, so this
        // ends as a parse error.
        QTest::newRow("deeply nested") << QString(3000, QLatin1Char('[')) + QString(3000, QLatin1Char(']'));
    }

    void unreadableStoredValue() {
        QFETCH(QString, text);
        m_kv->setValue(kCableKey, text);
        // Connecting three times sets the unreadable text aside once, under one key, and the list
        // starts empty.
        for (int visit = 0; visit < 3; ++visit) {
            // A new store for each round acts as a new connection. The first round replaces the
            // text with "[]", so the later two find a valid empty list and have nothing to set
            // aside.
            MacroStore store(m_kv.get());
            // Registered for the first round alone, since an expected message that never comes
            // fails the test and the later rounds have no reason to warn.
            if (visit == 0)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a macro list")));
            QCOMPARE(store.initMacro(kCable), MacroList());
            QVERIFY(store.macroList().isEmpty());
            QCOMPARE(onDisk(kCableKey), QStringLiteral("[]"));
        }
        QStringList asideKeys;
        // The dot in the prefix leaves out the list's own key and finds every key made from it by
        // a suffix.
        for (const QString &key : storedKeys())
            if (key.startsWith(kCableKey + QStringLiteral(".")))
                asideKeys.append(key);
        // An empty text holds nothing worth keeping, so it is replaced by "[]" without a copy,
        // though the warning still comes.
        if (text.isEmpty()) {
            QCOMPARE(asideKeys, QStringList());
        } else {
            // One key after three rounds, holding the text unchanged, so the user's data can still
            // be recovered.
            QCOMPARE(asideKeys, QStringList{kCableKey + QStringLiteral(".unreadable")});
            QCOMPARE(onDisk(asideKeys.first()), text);
        }

        // After the damage the product works as usual: a new macro is stored under the normal key.
        MacroStore store(m_kv.get());
        store.initMacro(kCable);
        store.createMacro(QStringLiteral("New"));
        QCOMPARE(onDisk(kCableKey), QStringLiteral(R"([{"name":"New","type":0,"actions":[]}])"));
    }

    void laterUnreadableTextKeepsTheEarlierOne() {
        // With the first name already taken, the next damaged text goes to ".unreadable-2".
        // Writing over the earlier copy would lose it for good.
        m_kv->setValue(kCableKey + QStringLiteral(".unreadable"), QStringLiteral("first damage"));
        m_kv->setValue(kCableKey, QStringLiteral("second damage"));
        MacroStore store(m_kv.get());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a macro list")));
        QCOMPARE(store.initMacro(kCable), MacroList());
        QCOMPARE(onDisk(kCableKey + QStringLiteral(".unreadable")), QStringLiteral("first damage"));
        QCOMPARE(onDisk(kCableKey + QStringLiteral(".unreadable-2")), QStringLiteral("second damage"));
    }

    void changesReturnAndStoreTheNewList() {
        m_kv->setValue(kCableKey, kStoredList);
        MacroStore store(m_kv.get());
        store.initMacro(kCable);
        // Attached after loading, so only the changes made below are counted.
        QSignalSpy changed(&store, &MacroStore::macroListChanged);

        Macro replacement{QStringLiteral("Combo"),
                          3,
                          {keyEvent(QStringLiteral("a"), QStringLiteral("KeyA"), QStringLiteral("keydown")),
                           keyEvent(QStringLiteral("b"), QStringLiteral("KeyA"), QStringLiteral("keyup"))}};
        // The returned list must equal the store's own, with position 1 replaced and the macro
        // before it untouched.
        const MacroList afterChange = store.changeMacro(1, replacement);
        QCOMPARE(afterChange, store.macroList());
        QCOMPARE(afterChange[1], replacement);
        QCOMPARE(afterChange[0].name, QStringLiteral("Clicks"));
        QCOMPARE(afterChange[0].actions.size(), 5);
        QCOMPARE(onDisk(kCableKey), macroListToJsonText(afterChange));
        // Compares with literal text too, because the check against macroListToJsonText() alone
        // would accept a mistake made inside that function.
        QVERIFY(onDisk(kCableKey).endsWith(QStringLiteral(
            R"({"name":"Combo","type":3,"actions":[{"id":"a","type":1,"webCode":"KeyA","action":"keydown"},)"
            R"({"id":"b","type":1,"webCode":"KeyA","action":"keyup"}]}])")));

        const MacroList afterType = store.changeMacroType(0, 0);
        QCOMPARE(afterType[0].type, 0);
        QCOMPARE(afterType, store.macroList());
        QCOMPARE(onDisk(kCableKey), macroListToJsonText(afterType));

        // Replaces the actions with an empty list and leaves the macro's name alone.
        store.changeMacroAction(1, {});
        QVERIFY(store.macroList()[1].actions.isEmpty());
        QCOMPARE(store.macroList()[1].name, QStringLiteral("Combo"));
        QCOMPARE(onDisk(kCableKey), macroListToJsonText(store.macroList()));

        // setMacroList() also takes a function that gets the current list and returns the next
        // one. The argument is const, so the function changes a copy, and the result is stored
        // like any other change.
        store.setMacroList([](const MacroList &list) {
            MacroList next = list;
            next.prepend(Macro{QStringLiteral("First"), 0, {}});
            return next;
        });
        QCOMPARE(names(store.macroList()), (QStringList{"First", "Clicks", "Combo"}));
        QCOMPARE(onDisk(kCableKey), macroListToJsonText(store.macroList()));

        // Deleting moves the ones behind forward.
        store.deleteMacro(0);
        QCOMPARE(names(store.macroList()), (QStringList{"Clicks", "Combo"}));
        QCOMPARE(onDisk(kCableKey), macroListToJsonText(store.macroList()));
        // One signal for each of the five changes so far: the macro, its type, its actions, the
        // whole list and the deletion.
        QCOMPARE(changed.count(), 5);

        // The copy handed out does not follow later changes.
        store.changeMacroName(0, QStringLiteral("Later"));
        // Position 0 held "Clicks" when the copy was returned and is called "Later" in the store
        // now.
        QCOMPARE(afterChange[0].name, QStringLiteral("Clicks"));
    }

    // The stored list has two macros, so 0 and 1 are valid and 2 is the first position outside.
    void positionsOutsideTheListChangeNothing_data() {
        QTest::addColumn<int>("position");
        QTest::newRow("one past the end") << 2;
        QTest::newRow("far past the end") << 32;
        QTest::newRow("negative") << -1;
    }

    void positionsOutsideTheListChangeNothing() {
        QFETCH(int, position);
        m_kv->setValue(kCableKey, kStoredList);
        MacroStore store(m_kv.get());
        const MacroList before = store.initMacro(kCable);
        QSignalSpy changed(&store, &MacroStore::macroListChanged);

        const Macro other{QStringLiteral("X"), 0, {}};
        // A bad position is no error: the methods that return a list give back the current one
        // unchanged.
        QCOMPARE(store.changeMacro(position, other), before);
        QCOMPARE(store.changeMacroType(position, 3), before);
        store.changeMacroName(position, QStringLiteral("X"));
        store.changeMacroAction(position, {});
        store.deleteMacro(position);

        QCOMPARE(store.macroList(), before);
        // No signal either, so listeners don't refresh for a change that didn't happen.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(onDisk(kCableKey), kStoredList);
    }
};

QTEST_GUILESS_MAIN(TestMacroStore)
#include "test_macrostore.moc"
