// Saving and deleting a macro through the device context against the virtual mouse: what the store,
// the mouse's macro memory and key slots, the context's key list and the selected profile hold
// afterwards, in which order the mouse is written, and what a failed step stops.
#include "context/ContextRig.h"
#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "storage/KeyValueStore.h"
#include "support/VirtualMouseFixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

using namespace kv20;
using namespace kv20::test;

namespace {

const QString kMacrosKey = QStringLiteral("macro_Gaming Mouse KV20");
const QString kProfilesKey = QStringLiteral("tv_mouse_profiles_Gaming Mouse KV20");
const QString kPendingKey = QStringLiteral("macro_upload_pending_Gaming Mouse KV20");
const QString kUploadFail = QStringLiteral("The macros could not be written to the mouse");
const QString kVerifyFail = QStringLiteral("The mouse does not hold the macros as they were sent");

using Context = ContextRig;

MacroAction keyEvent(const QString &code, bool down) {
    return MacroAction{QString(), 1, QJsonValue(code), down ? QStringLiteral("keydown") : QStringLiteral("keyup"), {}};
}

// A macro of `presses` presses and releases of one key, so each macro's records differ.
Macro macro(const QString &name, int type, const QString &code, int presses = 1) {
    Macro m{name, type, {}};
    for (int i = 0; i < presses; ++i)
        m.actions << keyEvent(code, true) << keyEvent(code, false);
    return m;
}

// Three macros of different lengths and keys.
const MacroList kThree{macro("Alpha", 2, "KeyA", 1), macro("Bravo", 3, "KeyB", 2), macro("Charlie", 0, "KeyC", 3)};

void holdKey(MouseFirmware &fw, int slot, const KeyAction &a) {
    fw.keySlots[4 * slot] = quint8(a.type);
    fw.keySlots[4 * slot + 1] = quint8(a.code1);
    fw.keySlots[4 * slot + 2] = quint8(a.code2);
    fw.keySlots[4 * slot + 3] = quint8(a.code3);
}

KeyAction slotOf(const MouseFirmware &fw, int slot) {
    return KeyAction{fw.keySlots[4 * slot], fw.keySlots[4 * slot + 1], fw.keySlots[4 * slot + 2],
                     fw.keySlots[4 * slot + 3]};
}

QList<KeyAction> actions(const QList<MouseKey> &keys) {
    QList<KeyAction> list;
    for (const MouseKey &k : keys)
        list.append(k.action);
    return list;
}

QList<KeyAction> mouseSlots(const MouseFirmware &fw) {
    QList<KeyAction> list;
    for (int i = 0; i < 6; ++i)
        list.append(slotOf(fw, i));
    return list;
}

QStringList names(const QList<MouseKey> &keys) {
    QStringList list;
    for (const MouseKey &k : keys)
        list.append(k.keyName);
    return list;
}

QByteArray memory(const MouseFirmware &fw, int from, int length) {
    return QByteArray(reinterpret_cast<const char *>(fw.macroMemory.data()) + from, length);
}

// The event records the mouse plays for macro `n`, walked from its directory entry to the record
// flagged last, as the firmware would.
QByteArray played(const MouseFirmware &fw, int n) {
    const int entry = fw.macroMemory[2 * n] + 256 * fw.macroMemory[2 * n + 1];
    QByteArray records;
    for (int at = entry; at + 4 <= 2048; at += 4) {
        records += memory(fw, at, 4);
        if (fw.macroMemory[at + 2] & 128)
            break;
    }
    return records;
}

// What reached the mouse, by kind, in order: "piece", "commit", "read", "keys", "keys read" or
// "other".
QStringList writeKinds(const VirtualHidDevice &device) {
    QStringList kinds;
    for (const auto &w : device.written()) {
        const int first = w.data.isEmpty() ? -1 : quint8(w.data[0]);
        const int command = w.data.size() > 1 ? quint8(w.data[1]) : -1;
        if (w.reportId == 6 && first == 12)
            kinds << QStringLiteral("read");
        else if (w.reportId == 0 && first == 85 && command == 13)
            kinds << QStringLiteral("piece");
        else if (w.reportId == 0 && first == 85 && command == 16)
            kinds << QStringLiteral("commit");
        else if (w.reportId == 0 && first == 85 && command == 9)
            kinds << QStringLiteral("keys");
        else if (w.reportId == 0 && first == 85 && command == 8)
            kinds << QStringLiteral("keys read");
        else
            kinds << QStringLiteral("other");
    }
    return kinds;
}

// The kinds an upload of `imageSize` bytes and its read-back write, then one key write and its
// read-back.
QStringList uploadThenKeys(int imageSize) {
    QStringList kinds;
    const int pieces = (imageSize + 55) / 56;
    for (int i = 0; i < pieces; ++i)
        kinds << QStringLiteral("piece");
    kinds << QStringLiteral("commit");
    for (int i = 0; i < pieces; ++i)
        kinds << QStringLiteral("read");
    kinds << QStringLiteral("keys") << QStringLiteral("keys read");
    return kinds;
}

int imageSize(const MacroList &list) {
    return int(MacroImage::encode(list).value().size());
}

// A macro list with `events` key events over `count` macros.
MacroList withEvents(int events, int count) {
    MacroList list;
    for (int m = 0; m < count; ++m) {
        Macro one{QStringLiteral("m%1").arg(m), 0, {}};
        for (int e = m; e < events; e += count)
            one.actions << keyEvent(QStringLiteral("KeyZ"), e % 2 == 0);
        list << one;
    }
    return list;
}

// The built-in profile under `name` with buttons bound to macros of kThree: {button, macro}.
Profile profileBinding(const QString &name, bool active, const QList<std::pair<int, int>> &bindings) {
    Profile p = Profile::builtIn();
    p.name = name;
    p.active = active;
    for (const auto &[button, m] : bindings) {
        p.mouseKeys[button].action = KeyAction::macro(m, kThree[m].type);
        p.mouseKeys[button].keyName = kThree[m].name;
    }
    return p;
}

void bindKey(Profile &p, int button, const KeyAction &action, const QString &name) {
    p.mouseKeys[button].action = action;
    p.mouseKeys[button].keyName = name;
}

enum class Fault { FailWrites, Silent, MuteWrites };
enum class Flow { Save, Delete };

} // namespace

Q_DECLARE_METATYPE(kv20::Macro)
Q_DECLARE_METATYPE(kv20::MacroList)
Q_DECLARE_METATYPE(kv20::KeyAction)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Flow)

class TestMacroFlows : public QObject {
    Q_OBJECT
private slots:
    void memoryUse_data();
    void memoryUse();
    void saveAppendsThenReplaces();
    void modeChangeRewritesBindings_data();
    void modeChangeRewritesBindings();
    void deleteRestoresAndRenumbers_data();
    void deleteRestoresAndRenumbers();
    void deleteOfUnboundMacroWritesKeysOnce();
    void keyChangedDuringDeleteIsKept();
    void failedUploadStopsTheFlow_data();
    void failedUploadStopsTheFlow();
    void readBackMismatch_data();
    void readBackMismatch();
    void refusedBeyondTheMemory_data();
    void refusedBeyondTheMemory();
    void withoutMouse_data();
    void withoutMouse();
    void deleteFollowsInEveryProfile();
    void cutOffUploadIsDoneAgain_data();
    void cutOffUploadIsDoneAgain();
};

void TestMacroFlows::memoryUse_data() {
    QTest::addColumn<MacroList>("list");
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("macros");
    QTest::addColumn<bool>("fits");

    QTest::newRow("empty") << MacroList{} << 0 << 0 << true;
    // Pauses are no events: they lengthen the event before them.
    Macro paused = macro("p", 0, "KeyA");
    paused.actions.insert(1, MacroAction{QString(), 2, {}, QString(), 40});
    QTest::newRow("pauses not counted") << MacroList{paused} << 2 << 1 << true;
    QTest::newRow("full slot") << withEvents(495, 32) << 495 << 32 << true;
    QTest::newRow("one event too many") << withEvents(496, 3) << 496 << 3 << false;
    QTest::newRow("one macro too many") << withEvents(0, 33) << 0 << 33 << false;
}

void TestMacroFlows::memoryUse() {
    QFETCH(MacroList, list);
    QFETCH(int, events);
    QFETCH(int, macros);
    QFETCH(bool, fits);

    const MacroMemoryUse use = DeviceContext::macroMemoryUse(list);
    QCOMPARE(use.events, events);
    QCOMPARE(use.macros, macros);
    QCOMPARE(use.fits(), fits);
    // The gauge agrees with what the encoder accepts.
    QCOMPARE(MacroImage::encode(list).ok(), fits);
}

// Each save stores the list, uploads it whole, reads it back, then writes the key list once.
void TestMacroFlows::saveAppendsThenReplaces() {
    VirtualMouseFixture f;
    Context c;
    QVERIFY(connectMouse(c));

    const QList<std::pair<int, Macro>> saves{{0, kThree[0]}, {1, kThree[1]}, {0, kThree[2]}};
    MacroList expected;
    for (const auto &[position, m] : saves) {
        f.device->clearWritten();
        const Status saved = await(c->saveMacro(position, m));
        QVERIFY2(saved.ok(), qPrintable(saved.error()));
        if (position == expected.size())
            expected.append(m);
        else
            expected[position] = m;
        QCOMPARE(c->macro()->macroList(), expected);
        QCOMPARE(c.storedMacros(), std::optional<MacroList>(expected));
        const QByteArray image = MacroImage::encode(expected).value();
        QCOMPARE(memory(f.firmware(), 0, int(image.size())), image);
        QCOMPARE(writeKinds(*f.device), uploadThenKeys(int(image.size())));
        QCOMPARE(c.stored(kPendingKey), std::nullopt);
    }
    QCOMPARE(f.firmware().checksumErrors, 0);
}

void TestMacroFlows::modeChangeRewritesBindings_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<Macro>("edited");

    QTest::newRow("hold to loop becomes until another key") << 0 << macro("Alpha", 3, "KeyA", 1);
    QTest::newRow("mode and name of the middle one") << 1 << macro("Renamed", 4, "KeyB", 2);
    QTest::newRow("longer, repeated loop") << 2 << macro("Charlie", 2, "KeyC", 5);
}

// Every button bound to the edited macro takes its new mode (and name), in the context, the
// selected profile and the mouse; the other buttons keep theirs.
void TestMacroFlows::modeChangeRewritesBindings() {
    QFETCH(int, position);
    QFETCH(Macro, edited);

    VirtualMouseFixture f;
    MouseFirmware &fw = f.firmware();
    // Buttons 1 and 4 play the edited macro, button 2 another one, button 3 its factory function.
    const int other = (position + 1) % 3;
    holdKey(fw, 1, KeyAction::macro(position, kThree[position].type));
    holdKey(fw, 4, KeyAction::macro(position, kThree[position].type));
    holdKey(fw, 2, KeyAction::macro(other, kThree[other].type));
    Context c;
    c.store.setValue(kMacrosKey, macroListToJsonText(kThree));
    QVERIFY(connectMouse(c));
    QCOMPARE(c->mouseKeys()[1].keyName, kThree[position].name);

    f.device->clearWritten();
    const Status saved = await(c->saveMacro(position, edited));
    QVERIFY2(saved.ok(), qPrintable(saved.error()));

    const QList<KeyAction> expected{
        KeyAction{32, 1, 0, 0}, KeyAction::macro(position, edited.type), KeyAction::macro(other, kThree[other].type),
        KeyAction{32, 8, 0, 0}, KeyAction::macro(position, edited.type), KeyAction{33, 85, 0, 0}};
    QCOMPARE(actions(c->mouseKeys()), expected);
    QCOMPARE(c->mouseKeys()[1].keyName, edited.name);
    QCOMPARE(c->mouseKeys()[4].keyName, edited.name);
    QCOMPARE(c->mouseKeys()[2].keyName, kThree[other].name);
    QCOMPARE(c->mouseKeys()[3].keyName, QStringLiteral("Backward"));
    QCOMPARE(c.selectedProfileKeys(), c->mouseKeys());
    QCOMPARE(mouseSlots(fw), expected);
    MacroList list = kThree;
    list[position] = edited;
    QCOMPARE(writeKinds(*f.device), uploadThenKeys(imageSize(list)));
}

void TestMacroFlows::deleteRestoresAndRenumbers_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<KeyAction>>("expected"); // buttons 1-5 after the deletion
    QTest::addColumn<QStringList>("expectedNames");

    // Before: button 1 plays Bravo (1), 2 Charlie (2), 3 Alpha (0), 4 Charlie (2), 5 Bravo (1).
    QTest::newRow("middle macro") << 1
                                  << QList<KeyAction>{KeyAction{32, 2, 0, 0}, KeyAction::macro(1, 0),
                                                      KeyAction::macro(0, 2), KeyAction::macro(1, 0),
                                                      KeyAction{33, 85, 0, 0}}
                                  << QStringList{"Right Button", "Charlie", "Alpha", "Charlie", "DPI"};
    QTest::newRow("first macro") << 0
                                 << QList<KeyAction>{KeyAction::macro(0, 3), KeyAction::macro(1, 0),
                                                     KeyAction{32, 8, 0, 0}, KeyAction::macro(1, 0),
                                                     KeyAction::macro(0, 3)}
                                 << QStringList{"Bravo", "Charlie", "Backward", "Charlie", "Bravo"};
    QTest::newRow("last macro") << 2
                                << QList<KeyAction>{KeyAction::macro(1, 3), KeyAction{32, 4, 0, 0},
                                                    KeyAction::macro(0, 2), KeyAction{32, 16, 0, 0},
                                                    KeyAction::macro(1, 3)}
                                << QStringList{"Bravo", "Middle Button", "Alpha", "Forward", "Bravo"};
}

// Buttons bound to the deleted macro get their factory function back; the others follow their
// macro to its new place, and the mouse's memory plays for each of them what it played before.
void TestMacroFlows::deleteRestoresAndRenumbers() {
    QFETCH(int, position);
    QFETCH(QList<KeyAction>, expected);
    QFETCH(QStringList, expectedNames);

    VirtualMouseFixture f;
    MouseFirmware &fw = f.firmware();
    const int boundTo[6] = {-1, 1, 2, 0, 2, 1};
    for (int b = 1; b < 6; ++b)
        holdKey(fw, b, KeyAction::macro(boundTo[b], kThree[boundTo[b]].type));
    Context c;
    c.store.setValue(kMacrosKey, macroListToJsonText(kThree));
    QVERIFY(connectMouse(c));
    // The mouse holds the list as it was, as after its last save.
    QVERIFY(await(DeviceContext::uploadMacros(c->connectedMouse(), kThree)).ok());
    QByteArray before[6];
    for (int b = 1; b < 6; ++b)
        before[b] = played(fw, boundTo[b]);

    f.device->clearWritten();
    const Status deleted = await(c->deleteMacro(position));
    QVERIFY2(deleted.ok(), qPrintable(deleted.error()));

    MacroList remaining = kThree;
    remaining.removeAt(position);
    QCOMPARE(c->macro()->macroList(), remaining);
    QCOMPARE(c.storedMacros(), std::optional<MacroList>(remaining));
    const QList<MouseKey> keys = c->mouseKeys();
    QCOMPARE(actions(keys).mid(1), expected);
    QCOMPARE(names(keys).mid(1), expectedNames);
    QCOMPARE(c.selectedProfileKeys(), keys);
    QCOMPARE(mouseSlots(fw).mid(1), expected);
    for (int b = 1; b < 6; ++b)
        if (boundTo[b] != position)
            QCOMPARE(played(fw, slotOf(fw, b).code1), before[b]);
    QCOMPARE(writeKinds(*f.device), uploadThenKeys(imageSize(remaining)));
}

void TestMacroFlows::deleteOfUnboundMacroWritesKeysOnce() {
    VirtualMouseFixture f;
    Context c;
    c.store.setValue(kMacrosKey, macroListToJsonText({kThree[0]}));
    QVERIFY(connectMouse(c));
    const QList<MouseKey> keysBefore = c->mouseKeys();
    const QList<KeyAction> slotsBefore = mouseSlots(f.firmware());
    f.device->clearWritten();

    const Status deleted = await(c->deleteMacro(0));
    QVERIFY2(deleted.ok(), qPrintable(deleted.error()));
    QVERIFY(c->macro()->macroList().isEmpty());
    QCOMPARE(c.storedMacros(), std::optional<MacroList>(MacroList{}));
    QCOMPARE(c->mouseKeys(), keysBefore);
    QCOMPARE(mouseSlots(f.firmware()), slotsBefore);
    QCOMPARE(writeKinds(*f.device), uploadThenKeys(68));
    QCOMPARE(memory(f.firmware(), 0, 68), MacroImage::encode({}).value());
}

// A button assigned while a deletion's upload runs keeps its new function on the mouse: the key
// list written at the end is the one published then, not the one computed before the upload.
void TestMacroFlows::keyChangedDuringDeleteIsKept() {
    VirtualMouseFixture f;
    MouseFirmware &fw = f.firmware();
    holdKey(fw, 1, KeyAction::macro(2, 0));
    Context c;
    c.store.setValue(kMacrosKey, macroListToJsonText(kThree));
    QVERIFY(connectMouse(c));

    auto deletion = c->deleteMacro(0);
    auto assigned = c->assignKey(4, KeyAssignment{QStringLiteral("Volume +"), KeyAction{48, 233, 0, 0}});
    QVERIFY(await(std::move(std::get<QCoro::Task<Status>>(assigned))).ok());
    const Status deleted = await(std::move(deletion));
    QVERIFY2(deleted.ok(), qPrintable(deleted.error()));

    QCOMPARE(slotOf(fw, 4), (KeyAction{48, 233, 0, 0}));
    QCOMPARE(slotOf(fw, 1), KeyAction::macro(1, 0));
    QCOMPARE(mouseSlots(fw), actions(c->mouseKeys()));
    QCOMPARE(c.selectedProfileKeys(), c->mouseKeys());
}

void TestMacroFlows::failedUploadStopsTheFlow_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Flow>("flow");

    for (const auto &[faultName, fault] :
         {std::pair{"fail-writes", Fault::FailWrites}, std::pair{"silent", Fault::Silent},
          std::pair{"mute-writes", Fault::MuteWrites}})
        for (const auto &[flowName, flow] : {std::pair{"save", Flow::Save}, std::pair{"delete", Flow::Delete}})
            QTest::addRow("%s, %s", faultName, flowName) << fault << flow;
}

// An upload the mouse does not take ends the flow at its first piece: no commit, no read-back and
// no key write after it. The store keeps the new list; the mouse keeps its old keys.
void TestMacroFlows::failedUploadStopsTheFlow() {
    QFETCH(Fault, fault);
    QFETCH(Flow, flow);

    VirtualMouseFixture f;
    holdKey(f.firmware(), 2, KeyAction::macro(1, 3));
    Context c;
    c.store.setValue(kMacrosKey, macroListToJsonText(kThree));
    QVERIFY(connectMouse(c));
    const QList<KeyAction> slotsBefore = mouseSlots(f.firmware());
    const QList<MouseKey> keysBefore = c->mouseKeys();
    f.device->clearWritten();
    f.device->failChangingWrites = fault == Fault::FailWrites;
    f.device->silent = fault == Fault::Silent;
    f.device->muteWrites = fault == Fault::MuteWrites;

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("macro upload failed: .*address 0")));
    const Macro edited = macro("Bravo", 0, "KeyB", 4);
    const Status result = await(flow == Flow::Save ? c->saveMacro(1, edited) : c->deleteMacro(1));
    QVERIFY(!result.ok());
    QVERIFY(!result.failedAs(Failure::Kind::Refused));
    QCOMPARE(result.error(), kUploadFail);

    MacroList expectedList = kThree;
    if (flow == Flow::Save)
        expectedList[1] = edited;
    else
        expectedList.removeAt(1);
    QCOMPARE(c.storedMacros(), std::optional<MacroList>(expectedList));
    QCOMPARE(f.firmware().macroCommits, 0);
    QCOMPARE(mouseSlots(f.firmware()), slotsBefore);
    // The next connect uploads the list again.
    QVERIFY(c.stored(kPendingKey));
    // One piece was tried (or could not even be sent); nothing came after it.
    const QStringList kinds = writeKinds(*f.device);
    QVERIFY2(kinds == QStringList() || kinds == QStringList{"piece"}, qPrintable(kinds.join(',')));
    if (flow == Flow::Save) {
        QCOMPARE(c->mouseKeys(), keysBefore);
    } else {
        // The page and the profile show the button's factory function already.
        QCOMPARE(c->mouseKeys()[2].action, (KeyAction{32, 4, 0, 0}));
        QCOMPARE(c.selectedProfileKeys(), c->mouseKeys());
    }
}

void TestMacroFlows::readBackMismatch_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<Flow>("flow");
    QTest::addColumn<QString>("detail");

    QTest::newRow("directory, save") << 0 << Flow::Save
                                     << "1 of 116 bytes differ, the first at address 0 (sent 0x44, read 0x45)";
    QTest::newRow("empty record, save") << 66 << Flow::Save
                                        << "1 of 116 bytes differ, the first at address 66 (sent 0x80, read 0x81)";
    QTest::newRow("in the second piece, save")
        << 96 << Flow::Save << "1 of 116 bytes differ, the first at address 96 (sent 0x02, read 0x03)";
    QTest::newRow("empty record, delete") << 66 << Flow::Delete << "1 of 100 bytes differ, the first at address 66 ";
}

// The mouse answers every piece but keeps one byte wrong: the flow says so, logs where, and writes
// no key list over the memory it cannot trust.
void TestMacroFlows::readBackMismatch() {
    QFETCH(int, address);
    QFETCH(Flow, flow);
    QFETCH(QString, detail);

    VirtualMouseFixture f;
    holdKey(f.firmware(), 1, KeyAction::macro(0, 2));
    Context c;
    c.store.setValue(kMacrosKey, macroListToJsonText(kThree));
    QVERIFY(connectMouse(c));
    const QList<KeyAction> slotsBefore = mouseSlots(f.firmware());
    f.firmware().corruptMacroAt = address;
    f.device->clearWritten();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("macro read-back differs: ") +
                                                          QRegularExpression::escape(detail)));
    // Saving Alpha with a new mode (an image of 116 bytes); or deleting Bravo (100 bytes after).
    const Status result = await(flow == Flow::Save ? c->saveMacro(0, macro("Alpha", 3, "KeyA", 1)) : c->deleteMacro(1));
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), kVerifyFail);
    QCOMPARE(mouseSlots(f.firmware()), slotsBefore);
    QVERIFY(!writeKinds(*f.device).contains(QStringLiteral("keys")));
    QVERIFY(writeKinds(*f.device).contains(QStringLiteral("read")));
}

void TestMacroFlows::refusedBeyondTheMemory_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<Macro>("saved");
    QTest::addColumn<QString>("message");

    // The stored list holds 12 events; 484 more make 496.
    const Macro big = withEvents(484, 1).first();
    QTest::newRow("appended, one event too many")
        << 3 << big << "Not saved: these macros need 496 of the mouse's 495 event places";
    QTest::newRow("replacing, one event too many")
        << 0 << withEvents(486, 1).first() << "Not saved: these macros need 496 of the mouse's 495 event places";
    QTest::newRow("far beyond") << 1 << withEvents(2000, 1).first()
                                << "Not saved: these macros need 2008 of the mouse's 495 event places";
}

// A list the memory cannot hold is refused with the figure before anything is stored or sent.
void TestMacroFlows::refusedBeyondTheMemory() {
    QFETCH(int, position);
    QFETCH(Macro, saved);
    QFETCH(QString, message);

    VirtualMouseFixture f;
    Context c;
    c.store.setValue(kMacrosKey, macroListToJsonText(kThree));
    QVERIFY(connectMouse(c));
    const QList<MouseKey> keysBefore = c->mouseKeys();
    f.device->clearWritten();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("saveMacro refused")));
    const Status result = await(c->saveMacro(position, saved));
    QVERIFY(result.failedAs(Failure::Kind::Refused));
    QCOMPARE(result.error(), message);
    QCOMPARE(c->macro()->macroList(), kThree);
    QCOMPARE(c.storedMacros(), std::optional<MacroList>(kThree));
    QCOMPARE(c->mouseKeys(), keysBefore);
    QVERIFY(f.device->written().isEmpty());
}

void TestMacroFlows::withoutMouse_data() {
    QTest::addColumn<Flow>("flow");
    QTest::newRow("save") << Flow::Save;
    QTest::newRow("delete") << Flow::Delete;
}

// Without a mouse a save changes the store only; a delete also the key list and the profile.
void TestMacroFlows::withoutMouse() {
    QFETCH(Flow, flow);

    VirtualMouseFixture f;
    holdKey(f.firmware(), 3, KeyAction::macro(2, 0));
    Context c;
    c.store.setValue(kMacrosKey, macroListToJsonText(kThree));
    QVERIFY(connectMouse(c));
    c->disconnectMouse();
    const QList<MouseKey> keysBefore = c->mouseKeys();
    const QByteArray memoryBefore = memory(f.firmware(), 0, 4096);
    f.device->clearWritten();

    const Macro edited = macro("Charlie", 3, "KeyC", 1);
    const Status result = await(flow == Flow::Save ? c->saveMacro(2, edited) : c->deleteMacro(2));
    QVERIFY2(result.ok(), qPrintable(result.error()));

    MacroList expectedList = kThree;
    if (flow == Flow::Save)
        expectedList[2] = edited;
    else
        expectedList.removeAt(2);
    QCOMPARE(c.storedMacros(), std::optional<MacroList>(expectedList));
    if (flow == Flow::Save) {
        QCOMPARE(c->mouseKeys(), keysBefore);
    } else {
        QCOMPARE(c->mouseKeys()[3].action, (KeyAction{32, 8, 0, 0}));
        QCOMPARE(c->mouseKeys()[3].keyName, QStringLiteral("Backward"));
        QCOMPARE(c.selectedProfileKeys(), c->mouseKeys());
    }
    QVERIFY(f.device->written().isEmpty());
    QCOMPARE(memory(f.firmware(), 0, 4096), memoryBefore);

    // The mouse does not hold the stored list: the next connect uploads it and binds the buttons
    // over it, then forgets the mark.
    QVERIFY(c.stored(kPendingKey));
    QVERIFY(connectMouse(c));
    const QByteArray image = MacroImage::encode(expectedList).value();
    QCOMPARE(memory(f.firmware(), 0, int(image.size())), image);
    QCOMPARE(slotOf(f.firmware(), 3), flow == Flow::Save ? KeyAction::macro(2, 3) : (KeyAction{32, 8, 0, 0}));
    QCOMPARE(mouseSlots(f.firmware()), actions(c->mouseKeys()));
    QCOMPARE(c.selectedProfileKeys(), c->mouseKeys());
    QCOMPARE(c.stored(kPendingKey), std::nullopt);
}

// Every stored profile of the product binds macros by position: a deletion gives the buttons bound
// to the deleted macro their factory function and moves the bindings behind it down by one in all
// of them; only the selected profile reaches the mouse, in one key write after the upload.
void TestMacroFlows::deleteFollowsInEveryProfile() {
    VirtualMouseFixture f;
    holdKey(f.firmware(), 1, KeyAction::macro(1, kThree[1].type));
    holdKey(f.firmware(), 4, KeyAction::macro(2, kThree[2].type));
    const Profile work = profileBinding(QStringLiteral("Work"), false, {{2, 1}, {3, 2}, {4, 0}});
    const Profile games = profileBinding(QStringLiteral("Games"), false, {{1, 2}, {5, 1}});
    Context c;
    c.store.setValue(kMacrosKey, macroListToJsonText(kThree));
    c.store.setValue(kProfilesKey, profileListToJsonText({Profile::builtIn(), work, games}));
    QVERIFY(connectMouse(c));
    QCOMPARE(c->profileIndex(), 0);
    f.device->clearWritten();

    const Status deleted = await(c->deleteMacro(1));
    QVERIFY2(deleted.ok(), qPrintable(deleted.error()));

    const QList<KeyAction> selected{KeyAction{32, 1, 0, 0},
                                    KeyAction{32, 2, 0, 0},
                                    KeyAction{32, 4, 0, 0},
                                    KeyAction{32, 8, 0, 0},
                                    KeyAction::macro(1, kThree[2].type),
                                    KeyAction{33, 85, 0, 0}};
    Profile workAfter = work;
    bindKey(workAfter, 2, KeyAction{32, 4, 0, 0}, QStringLiteral("Middle Button"));
    bindKey(workAfter, 3, KeyAction::macro(1, kThree[2].type), kThree[2].name);
    Profile gamesAfter = games;
    bindKey(gamesAfter, 1, KeyAction::macro(1, kThree[2].type), kThree[2].name);
    bindKey(gamesAfter, 5, KeyAction{33, 85, 0, 0}, QStringLiteral("DPI"));

    const auto stored = profileListFromJsonText(c.stored(kProfilesKey).value_or(QString()));
    QVERIFY(stored && stored->size() == 3);
    QCOMPARE(actions(c->mouseKeys()), selected);
    QCOMPARE(c->mouseKeys()[1].keyName, QStringLiteral("Right Button"));
    QCOMPARE(c->mouseKeys()[4].keyName, kThree[2].name);
    QCOMPARE(stored->at(0).mouseKeys, c->mouseKeys());
    QCOMPARE(stored->at(1), workAfter);
    QCOMPARE(stored->at(2), gamesAfter);
    QCOMPARE(mouseSlots(f.firmware()), selected);
    QCOMPARE(writeKinds(*f.device), uploadThenKeys(imageSize({kThree[0], kThree[2]})));
}

void TestMacroFlows::cutOffUploadIsDoneAgain_data() {
    QTest::addColumn<Flow>("flow");
    QTest::addColumn<bool>("healthy");              // how the mouse comes back
    QTest::addColumn<QList<KeyAction>>("expected"); // buttons 0-5 once it holds the stored list

    // Before: button 1 plays Charlie (2), button 2 Bravo (1), button 3 Alpha (0).
    QTest::newRow("save") << Flow::Save << true
                          << QList<KeyAction>{KeyAction{32, 1, 0, 0}, KeyAction::macro(2, 0),  KeyAction::macro(1, 3),
                                              KeyAction::macro(0, 3), KeyAction{32, 16, 0, 0}, KeyAction{33, 85, 0, 0}};
    QTest::newRow("delete") << Flow::Delete << true
                            << QList<KeyAction>{KeyAction{32, 1, 0, 0},  KeyAction::macro(1, 0),
                                                KeyAction::macro(0, 3),  KeyAction{32, 8, 0, 0},
                                                KeyAction{32, 16, 0, 0}, KeyAction{33, 85, 0, 0}};
    QTest::newRow("delete, back but refusing writes") << Flow::Delete << false << QList<KeyAction>{};
}

// The mouse is unplugged while a save or a delete uploads the list: the upload was marked before it
// started, and when the mouse comes back the next connect uploads the stored list again, verifies
// it and binds the buttons as the flow meant them (the mouse itself still binds by the old
// positions). A mouse that does not take it keeps the mark for the connect after.
void TestMacroFlows::cutOffUploadIsDoneAgain() {
    QFETCH(Flow, flow);
    QFETCH(bool, healthy);
    QFETCH(QList<KeyAction>, expected);

    VirtualMouseFixture f;
    MouseFirmware &fw = f.firmware();
    holdKey(fw, 1, KeyAction::macro(2, kThree[2].type));
    holdKey(fw, 2, KeyAction::macro(1, kThree[1].type));
    holdKey(fw, 3, KeyAction::macro(0, kThree[0].type));
    Context c;
    c.store.setValue(kMacrosKey, macroListToJsonText(kThree));
    QVERIFY(connectMouse(c));
    QVERIFY(await(DeviceContext::uploadMacros(c->connectedMouse(), kThree)).ok());
    const int commits = fw.macroCommits;
    const QList<KeyAction> slotsBefore = mouseSlots(fw);
    QCOMPARE(c.stored(kPendingKey), std::nullopt);

    // A slow mouse, unplugged once the first piece of the upload has reached it.
    f.device->latencyMs = 200;
    f.device->clearWritten();
    const Macro edited = macro("Alpha", 3, "KeyA", 6);
    auto running = flow == Flow::Save ? c->saveMacro(0, edited) : c->deleteMacro(0);
    QVERIFY(c.stored(kPendingKey));
    QTRY_VERIFY(writeKinds(*f.device).contains(QStringLiteral("piece")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("macro upload failed")));
    f.hid.unplug(f.device);
    const Status cut = await(std::move(running));
    QVERIFY(!cut.ok());
    QCOMPARE(fw.macroCommits, commits);
    QCOMPARE(mouseSlots(fw), slotsBefore);
    QVERIFY(c.stored(kPendingKey));
    c->disconnectMouse();

    MacroList list = kThree;
    if (flow == Flow::Save)
        list[0] = edited;
    else
        list.removeAt(0);
    QCOMPARE(c.storedMacros(), std::optional<MacroList>(list));

    // The same mouse comes back, holding what it held when it went.
    VirtualHidDevice *back = f.hid.plugMouse(std::make_shared<MouseFirmware>(fw));
    back->failChangingWrites = !healthy;
    if (!healthy)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("macro upload failed")));
    DeviceContext again(nullptr, &c.store, &c.language);
    const auto connected = await(again.connectMouse(kVendorInterface));
    QVERIFY(connected.ok() && connected.value());

    if (!healthy) {
        QCOMPARE(back->firmware()->macroCommits, commits);
        QCOMPARE(mouseSlots(*back->firmware()), slotsBefore);
        QVERIFY(c.stored(kPendingKey));
        return;
    }
    const QByteArray image = MacroImage::encode(list).value();
    QCOMPARE(memory(*back->firmware(), 0, int(image.size())), image);
    QCOMPARE(back->firmware()->macroCommits, commits + 1);
    QCOMPARE(mouseSlots(*back->firmware()), expected);
    QCOMPARE(actions(again.mouseKeys()), expected);
    QCOMPARE(again.mouseKeys()[1].keyName, QStringLiteral("Charlie"));
    QCOMPARE(again.mouseKeys()[2].keyName, QStringLiteral("Bravo"));
    QCOMPARE(c.selectedProfileKeys(), again.mouseKeys());
    QCOMPARE(c.stored(kPendingKey), std::nullopt);
}

QTEST_GUILESS_MAIN(TestMacroFlows)
#include "test_macroflows.moc"
