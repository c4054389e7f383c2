// The destructive changes as commands on the device context's history, against the virtual
// mouse: each done, undone and done again, and what the mouse (key slots, settings record, macro
// memory) and the store (macros, profiles) hold after each step.
#include "context/ContextRig.h"
#include "context/DeviceCommands.h"
#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "storage/KeyValueStore.h"
#include "support/VirtualMouseFixture.h"

#include <QTemporaryDir>
#include <QUndoStack>

#include <functional>

using namespace kv20;
using namespace kv20::test;

namespace {

// Rig writes the lists under these keys before it connects, and held() reads the same keys back.
// The tail of the key is the product name of the cable mouse.
const QString kMacrosKey = QStringLiteral("macro_Gaming Mouse KV20");
const QString kProfilesKey = QStringLiteral("tv_mouse_profiles_Gaming Mouse KV20");

using Context = ContextRig;

// Each press adds a keydown followed by its keyup, so `presses` 2 gives four actions. All of them
// carry the same key code.
Macro macro(const QString &name, int type, const QString &code, int presses) {
    Macro m{name, type, {}};
    for (int i = 0; i < presses; ++i)
        m.actions << MacroAction{QString(), 1, QJsonValue(code), QStringLiteral("keydown"), {}}
                  << MacroAction{QString(), 1, QJsonValue(code), QStringLiteral("keyup"), {}};
    return m;
}

// Bindings refer to these macros by position: 0 Alpha, 1 Bravo, 2 Charlie. Types and lengths
// differ (2, 4 and 6 actions), so a mix-up of position, mode or memory shows in the text from
// held().
const MacroList kThree{macro("Alpha", 2, "KeyA", 1), macro("Bravo", 3, "KeyB", 2), macro("Charlie", 0, "KeyC", 3)};

// A slot is four consecutive bytes, type first, so slot 3 fills bytes 12 to 15. The casts keep the
// low eight bits of each code.
void holdKey(MouseFirmware &fw, int slot, const KeyAction &a) {
    fw.keySlots[4 * slot] = quint8(a.type);
    fw.keySlots[4 * slot + 1] = quint8(a.code1);
    fw.keySlots[4 * slot + 2] = quint8(a.code2);
    fw.keySlots[4 * slot + 3] = quint8(a.code3);
}

// The constructor copies the data, so a snapshot stays as it was when the firmware model changes
// later.
QByteArray bytes(const quint8 *data, qsizetype size) {
    return QByteArray(reinterpret_cast<const char *>(data), size);
}

// Everything a change may touch, as one text, so that a difference shows where it lies.
QString held(const MouseFirmware &fw, Context &c) {
    const MacroList macros = c->macro()->macroList();
    // Macro memory is compared over the length of the image the current list encodes to. Bytes
    // behind it, such as the tail of a longer list before a deletion, stay out of the comparison.
    const qsizetype image = MacroImage::encode(macros).value().size();
    QStringList profiles;
    for (const Profile &p : c->profile()->profiles()) {
        QStringList keys;
        for (const MouseKey &k : p.mouseKeys)
            keys << QStringLiteral("%1,%2,%3,%4 %5")
                        .arg(k.action.type)
                        .arg(k.action.code1)
                        .arg(k.action.code2)
                        .arg(k.action.code3)
                        .arg(k.keyName);
        // A star marks the active profile, so a mere switch of profile changes the text too.
        profiles << (p.active ? QStringLiteral("*") : QString()) + p.name + QStringLiteral(": ") +
                        keys.join(QStringLiteral("; "));
    }
    QStringList macroNames;
    for (const Macro &m : macros)
        macroNames << m.name;
    // A second store opened on the same path shows what has reached the file, independent of the
    // lists the context keeps in memory.
    KeyValueStore reread(c.dir.filePath(QStringLiteral("store.json")));
    // 24 bytes are the slots of the six buttons at four bytes each. A key missing from the store
    // reads as empty text, the same as an empty value.
    return QStringList{QStringLiteral("slots ") + bytes(fw.keySlots.data(), 24).toHex(),
                       QStringLiteral("settings ") + bytes(fw.settings.data(), qsizetype(fw.settings.size())).toHex(),
                       QStringLiteral("memory ") + bytes(fw.macroMemory.data(), image).toHex(),
                       QStringLiteral("macros ") + macroNames.join(QLatin1Char(',')),
                       QStringLiteral("stored macros ") + reread.value(kMacrosKey).value_or(QString()),
                       QStringLiteral("profiles ") + profiles.join(QStringLiteral(" | ")),
                       QStringLiteral("stored profiles ") + reread.value(kProfilesKey).value_or(QString())}
        .join(QLatin1Char('\n'));
}

// Three profiles, the built-in one active; buttons 3 and 4 of the mouse bound to Bravo and
// Charlie, in every profile; levels and rate away from the factory's.
struct Rig {
    // Members are destroyed in reverse order, so the context goes first while the virtual mouse it
    // talks to still exists.
    VirtualMouseFixture f;
    Context c;
    // A failed check inside the constructor could not end the test, so the outcome is kept here
    // and each test verifies it first.
    bool ready = false;

    // The firmware model and the store are filled before connectMouse, because connecting reads
    // the buttons, the settings and the stored lists.
    Rig() {
        MouseFirmware &fw = f.firmware();
        // Bravo at position 1 with type 3 becomes the slot 112,1,0,3; Charlie at position 2 with
        // type 0 becomes 112,2,0,0.
        holdKey(fw, 3, KeyAction::macro(1, kThree[1].type));
        holdKey(fw, 4, KeyAction::macro(2, kThree[2].type));
        fw.setSettingByte(wire::settings::kReportRate, 2);
        // The level is held low byte first: 0x34 then 0x12 is 0x1234, or 4660. The 800 that
        // ChangeSettings writes is therefore a real change.
        fw.setSettingByte(wire::settings::kDpiValues, 0x34);
        fw.setSettingByte(wire::settings::kDpiValues + 1, 0x12);
        ProfileList profiles;
        for (const char *name : {"onboardConfig", "A", "B"}) {
            Profile p = Profile::builtIn();
            p.name = QLatin1String(name);
            // The list is empty on the first pass alone, so "onboardConfig" is the one active
            // profile.
            p.active = profiles.isEmpty();
            // The profiles hold the same bindings as the slots set above, so the mouse and the
            // lists agree before a change starts.
            p.mouseKeys[3].action = KeyAction::macro(1, kThree[1].type);
            p.mouseKeys[3].keyName = kThree[1].name;
            p.mouseKeys[4].action = KeyAction::macro(2, kThree[2].type);
            p.mouseKeys[4].keyName = kThree[2].name;
            profiles << p;
        }
        c.store.setValue(kMacrosKey, macroListToJsonText(kThree));
        c.store.setValue(kProfilesKey, profileListToJsonText(profiles));
        // Connecting can succeed with the value false when no device is found. Both are tested
        // before uploadMacros is handed the connected mouse.
        const auto connected = await(c->connectMouse(kVendorInterface));
        // The mouse holds the macros, as after their last save.
        ready =
            connected.ok() && connected.value() && await(DeviceContext::uploadMacros(c->connectedMouse(), kThree)).ok();
    }
};

// Each value stands for one command with fixed arguments, chosen in make() and listed once in
// rows(). A new value needs an entry in both.
enum class Change {
    DeleteMacro,
    DeleteProfile,
    CreateProfile,
    RenameProfile,
    ChangeSettings,
    RestoreButton,
    ResetButtons,
    FactoryRestore
};

// The positions used here rely on the order of the lists in Rig: macro 1 is Bravo, profile 1 is
// "A", profile 2 is "B".
QCoro::Task<Status> make(Change change, DeviceContext &c) {
    switch (change) {
    case Change::DeleteMacro:
        // Button 3 plays Bravo, and button 4 plays Charlie, which stands behind it in the list.
        // Both bindings depend on this deletion, not just the one to the deleted macro.
        return DeviceCommands::deleteMacro(c, 1);
    case Change::DeleteProfile:
        return DeviceCommands::deleteProfile(c, 1);
    case Change::CreateProfile:
        return DeviceCommands::createProfile(c, QStringLiteral("New"));
    case Change::RenameProfile:
        return DeviceCommands::renameProfile(c, 2, QStringLiteral("Renamed"));
    case Change::ChangeSettings: {
        // The record starts as a copy of what the context holds, so the two fields set below are
        // the whole difference. The dereference needs settings that were read at connect.
        MouseConfig record = *c.mouseConfigInfo();
        record.dpi1_value = 800;
        record.report_rate = 3;
        return DeviceCommands::changeSettings(c, record, QStringLiteral("restore DPI defaults"));
    }
    case Change::RestoreButton:
        return DeviceCommands::resetKeys(c, 3);
    case Change::ResetButtons:
        // Without a position the command covers all the buttons, while the case above names button
        // 3.
        return DeviceCommands::resetKeys(c, std::nullopt);
    case Change::FactoryRestore:
        return DeviceCommands::restoreFactory(c);
    }
    // The cases above cover the enumerators; this return gives the function a result for any other
    // value.
    return DeviceCommands::resetKeys(c, std::nullopt);
}

} // namespace

// The declaration lets Change be a test data column. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)

class TestDeviceCommands : public QObject {
    Q_OBJECT
    static void rows() {
        // The column's name and type must match the QFETCH in the test that uses these rows.
        QTest::addColumn<Change>("change");
        QTest::newRow("delete a bound macro") << Change::DeleteMacro;
        QTest::newRow("delete a profile") << Change::DeleteProfile;
        QTest::newRow("create a profile") << Change::CreateProfile;
        QTest::newRow("rename a profile") << Change::RenameProfile;
        QTest::newRow("restore DPI defaults") << Change::ChangeSettings;
        QTest::newRow("restore one button") << Change::RestoreButton;
        QTest::newRow("reset every button") << Change::ResetButtons;
        QTest::newRow("factory restore") << Change::FactoryRestore;
    }

private slots:

    // Undo puts back exactly what was there, on the mouse and in the store; redo does the change
    // again as the first time.
    void undoPutsBackAndRedoDoesAgain_data() { rows(); }
    // Three snapshots carry the test: the state before, after the change, and again after undo and
    // redo. A fresh Rig for each row keeps one change from showing in the next.
    void undoPutsBackAndRedoDoesAgain() {
        QFETCH(Change, change);
        Rig rig;
        QVERIFY(rig.ready);
        const QString before = held(rig.f.firmware(), rig.c);

        const Status done = await(make(change, rig.c.context));
        QVERIFY2(done.ok(), qPrintable(done.error()));
        const QString after = held(rig.f.firmware(), rig.c);
        // Without this check a command that did nothing would pass the undo and redo comparisons
        // below.
        QVERIFY(after != before);
        QVERIFY(rig.c->undoStack()->canUndo());

        const Status undone = await(rig.c->undo());
        QVERIFY2(undone.ok(), qPrintable(undone.error()));
        QCOMPARE(held(rig.f.firmware(), rig.c), before);

        const Status redone = await(rig.c->redo());
        QVERIFY2(redone.ok(), qPrintable(redone.error()));
        QCOMPARE(held(rig.f.firmware(), rig.c), after);
    }

    // An undo the mouse does not take fails with a message, and the context shows what the mouse
    // holds: the reset buttons, not the ones the undo meant to put back.
    void undoTheMouseIgnoresShowsWhatItHolds() {
        Rig rig;
        QVERIFY(rig.ready);
        QVERIFY(await(make(Change::ResetButtons, rig.c.context)).ok());
        // Taken while the mouse still accepts writes, so it holds the factory assignment and no
        // longer the two macro bindings.
        const QByteArray reset = bytes(rig.f.firmware().keySlots.data(), 24);

        // Set after the reset has gone through, so the undo is the first change the mouse ignores.
        rig.f.device->muteWrites = true;
        const Status undone = await(rig.c->undo());
        QVERIFY(!undone.ok());
        QVERIFY(!undone.error().isEmpty());
        QCOMPARE(bytes(rig.f.firmware().keySlots.data(), 24), reset);
        // The published keys are laid out like the slots, four bytes for each of six buttons, so
        // they can be compared with the 24 bytes of the mouse.
        QByteArray published;
        for (const MouseKey &k : rig.c->mouseKeys().mid(0, 6))
            for (const int value : {k.action.type, k.action.code1, k.action.code2, k.action.code3})
                published.append(char(value));
        QCOMPARE(published, reset);
    }

    // An import adds to the stored list as it stands at that moment: a profile another process
    // stored after this one read the list stays, and the imported one takes a name free of it.
    void importAddsToTheListAsStored() {
        Rig rig;
        QVERIFY(rig.ready);
        Profile theirs = Profile::builtIn();
        theirs.name = QStringLiteral("X");
        theirs.active = false;
        // The list starts from what the context knows and gains "X", which the context itself has
        // not seen.
        ProfileList stored = rig.c->profile()->profiles();
        stored.append(theirs);
        KeyValueStore other(rig.c.dir.filePath(QStringLiteral("store.json")));
        QVERIFY(other.setValue(kProfilesKey, profileListToJsonText(stored)));
        rig.f.device->clearWritten();

        const auto imported = rig.c->importProfile(ProfileFile::exportText(rig.c->deviceName(), theirs).toUtf8());
        QCOMPARE(imported.result.outcome, ProfileFile::ImportOutcome::Imported);
        QVERIFY(imported.saved);
        // "X" is taken in the stored list but not in the list this context read at connect, so the
        // suffix shows that the import looked at the store.
        QCOMPARE(imported.result.profile.name, QStringLiteral("X(1)"));
        KeyValueStore reread(rig.c.dir.filePath(QStringLiteral("store.json")));
        const auto list = profileListFromJsonText(reread.value(kProfilesKey).value_or(QString()));
        QVERIFY(list);
        QStringList names;
        for (const Profile &p : *list)
            names << p.name + (p.active ? QStringLiteral("*") : QString());
        // The stored order is kept, the import goes to the end, and the active profile remains
        // active.
        QCOMPARE(names, (QStringList{"onboardConfig*", "A", "B", "X", "X(1)"}));
        QVERIFY(rig.f.device->written().isEmpty());
    }

    // Creating and renaming refuse what their dialogs refuse, and a refused change is not put on
    // the history: nothing to undo, the store as it was.
    void refusedProfileChangesLeaveNoHistory_data() {
        QTest::addColumn<QString>("operation");
        // Creating takes no position, so its rows carry -1, which the test does not pass on.
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("textKey");
        QTest::newRow("create, a special character") << "create" << -1 << "a|b"
                                                     << "nameSpecialCharacters";
        QTest::newRow("create, a name that exists") << "create" << -1 << "A"
                                                    << "haveSameName";
        QTest::newRow("create, too long") << "create" << -1 << QString(21, QLatin1Char('n')) << "lengthLimit";
        QTest::newRow("create, blank") << "create" << -1 << " "
                                       << "lengthNotAllowEmpty";
        // Position 1 is "A", so "B" belongs to another profile. The same clash has a different
        // text key here than when creating.
        QTest::newRow("rename to a name that exists") << "rename" << 1 << "B"
                                                      << "isHave";
        QTest::newRow("rename, a special character") << "rename" << 1 << "<B>"
                                                     << "nameSpecialCharacters";
        QTest::newRow("rename the built-in profile") << "rename" << 0 << "Mine"
                                                     << "noAllowRename";
        // Rig stores three profiles at positions 0 to 2, so 3 is the first position past the end.
        QTest::newRow("rename past the list") << "rename" << 3 << "Mine"
                                              << "noAllowRename";
    }
    void refusedProfileChangesLeaveNoHistory() {
        QFETCH(QString, operation);
        QFETCH(int, position);
        QFETCH(QString, name);
        QFETCH(QString, textKey);
        Rig rig;
        QVERIFY(rig.ready);
        const QString before = held(rig.f.firmware(), rig.c);

        // The conditional evaluates one branch, so a single task is made and awaited for each row.
        const Status refused =
            await(operation == QLatin1String("create") ? DeviceCommands::createProfile(rig.c.context, name)
                                                       : DeviceCommands::renameProfile(rig.c.context, position, name));
        QVERIFY(refused.failedAs(Failure::Kind::Refused));
        QCOMPARE(refused.error(), rig.c->t(textKey));
        QVERIFY(!rig.c->undoStack()->canUndo());
        QCOMPARE(held(rig.f.firmware(), rig.c), before);
    }

    // A created profile that has become the active one is not deleted by the undo.
    void undoOfCreateKeepsTheActiveProfile() {
        Rig rig;
        QVERIFY(rig.ready);
        QVERIFY(await(DeviceCommands::createProfile(rig.c.context, QStringLiteral("New"))).ok());
        // The created profile was appended behind the three stored ones, which puts it at position
        // 3.
        QVERIFY(await(rig.c->switchProfile(3)).ok());
        // Taken after the switch, since the switch itself moves the active mark. The refused undo
        // must leave this state, not the one before it.
        const QString switched = held(rig.f.firmware(), rig.c);

        const Status undone = await(rig.c->undo());
        QVERIFY(undone.failedAs(Failure::Kind::Refused));
        QCOMPARE(undone.error(), rig.c->t(QStringLiteral("noAllowDel")));
        QCOMPARE(held(rig.f.firmware(), rig.c), switched);
    }

    // With nothing to undo or redo, nothing is sent and nothing fails.
    void nothingToUndo() {
        Rig rig;
        QVERIFY(rig.ready);
        // Drops the frames that connecting and uploading the macros sent, so the check at the end
        // sees undo and redo alone.
        rig.f.device->clearWritten();
        QVERIFY(await(rig.c->undo()).ok());
        QVERIFY(await(rig.c->redo()).ok());
        QVERIFY(rig.f.device->written().isEmpty());
    }
};

// The test runs on an event loop without a GUI. The moc output is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDeviceCommands)
#include "test_devicecommands.moc"
