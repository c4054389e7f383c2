// The faults of the virtual mouse that kv20ctl --virtual and KV20_VIRTUAL_MOUSE offer: how their
// text is read, and what a mouse with each of them does with every kind of command.
#include "device/virtual/VirtualMouseSetup.h"
#include "support/VirtualMouseFixture.h"

#include <QSignalSpy>

#include <tuple>

using namespace kv20;
using namespace kv20::test;

namespace {

// The two faults that treat reads and writes differently, plus the healthy mouse. commands() turns
// the value into flags on the device.
enum class Fault { None, MuteWrites, FailWrites };

// Everything the mouse holds, to tell whether a command changed it.
QByteArray state(const MouseFirmware &fw) {
    // Copies size() bytes from the start of the array, which covers all of it only while the
    // elements are one byte each.
    auto raw = [](const auto &array) {
        return QByteArray(reinterpret_cast<const char *>(array.data()), int(array.size()));
    };
    // The commit counter is part of the state because a macro commit may leave the arrays as they
    // are and would otherwise look like no change.
    return raw(fw.keySlots) + raw(fw.settings) + raw(fw.macroMemory) + QByteArray::number(fw.macroCommits);
}

// A settings write shows in the state only if it differs from what the mouse already holds;
// changing the report rate or the mouse's initial settings must keep that difference.
MouseConfig slowSettings() {
    MouseConfig c = MouseConfig::blank();
    c.report_rate = 0;
    return c;
}

// The first five keys get type 32 with codes 1, 2, 4, 8 and 16. The sixth is replaced by type 48
// with code 233, and it is this key that must differ from what the mouse holds for the write to be
// visible.
QList<MouseKey> keysWithVolumeUp() {
    QList<MouseKey> keys;
    for (int i = 0; i < 6; ++i)
        keys.append(MouseKey{i, i, QString(), QString(), 32, 1 << i, 0, 0});
    keys[5] = MouseKey{5, 5, QString(), QString(), 48, 233, 0, 0};
    return keys;
}

} // namespace

// Lets Fault be a column type for addColumn and QFETCH. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Fault)

class TestVirtualFaults : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void refused_data();
    void refused();
    void pluggedDevicesCarryTheFaults();
    void corruptMacro_data();
    void corruptMacro();
    void commands_data();
    void commands();
};

void TestVirtualFaults::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("muteWrites");
    QTest::addColumn<bool>("failWrites");
    QTest::addColumn<int>("latencyMs");

    QTest::newRow("cable") << "cable"
                           << "cable" << false << false << false << 0;
    QTest::newRow("dongle") << "dongle"
                            << "dongle" << false << false << false << 0;
    QTest::newRow("both, silent") << "both,silent"
                                  << "both" << true << false << false << 0;
    QTest::newRow("mute-writes") << "cable,mute-writes"
                                 << "cable" << false << true << false << 0;
    QTest::newRow("fail-writes") << "dongle,fail-writes"
                                 << "dongle" << false << false << true << 0;
    QTest::newRow("latency") << "cable,latency=50"
                             << "cable" << false << false << false << 50;
    // Zero is a valid latency and gives the same setup as leaving the word out.
    QTest::newRow("no latency") << "cable,latency=0"
                                << "cable" << false << false << false << 0;
    // Spaces around an item are dropped, so " latency=20 " still reads as 20, and faults can be
    // combined.
    QTest::newRow("several, spaced") << "both, latency=20 ,mute-writes"
                                     << "both" << false << true << false << 20;
}

void TestVirtualFaults::parse() {
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(bool, silent);
    QFETCH(bool, muteWrites);
    QFETCH(bool, failWrites);
    QFETCH(int, latencyMs);

    const auto setup = VirtualMouseSetup::parse(text);
    // QVERIFY2 leaves the function on failure, so the fields below are read only from a setup that
    // was parsed.
    QVERIFY2(setup.ok(), qPrintable(setup.error()));
    QCOMPARE(setup->kind, kind);
    QCOMPARE(setup->silent, silent);
    QCOMPARE(setup->muteWrites, muteWrites);
    QCOMPARE(setup->failWrites, failWrites);
    QCOMPARE(setup->latencyMs, latencyMs);
}

void TestVirtualFaults::refused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named"); // the part the message points at

    // There is no word to quote for an empty text, so the message has to list the kinds instead.
    QTest::newRow("empty") << ""
                           << "cable, dongle or both";
    QTest::newRow("unknown kind") << "mouse"
                                  << "'mouse'";
    // The first item is always read as the kind, so a valid fault word in that place is refused as
    // an unknown kind.
    QTest::newRow("fault first") << "silent,cable"
                                 << "'silent'";
    QTest::newRow("unknown fault") << "cable,slow"
                                   << "'slow'";
    // The trailing comma leaves an empty second item, which is refused and quoted as '' rather
    // than skipped.
    QTest::newRow("empty fault") << "cable,"
                                 << "''";
    QTest::newRow("latency without value") << "cable,latency="
                                           << "latency";
    QTest::newRow("latency not a number") << "cable,latency=fast"
                                          << "'fast'";
    QTest::newRow("latency negative") << "cable,latency=-5"
                                      << "'-5'";
    QTest::newRow("latency beyond a minute") << "cable,latency=60001"
                                             << "'60001'";
    QTest::newRow("case matters") << "Cable"
                                  << "'Cable'";
    // Addresses run from 0 to 4095, so 4096 is the first one refused; corruptMacro_data() has 4095
    // as accepted.
    QTest::newRow("corrupt-macro past the memory") << "cable,corrupt-macro=4096"
                                                   << "'4096'";
    QTest::newRow("corrupt-macro not an address") << "cable,corrupt-macro=end"
                                                  << "'end'";
    QTest::newRow("corrupt-macro negative") << "cable,corrupt-macro=-1"
                                            << "'-1'";
}

void TestVirtualFaults::refused() {
    QFETCH(QString, text);
    QFETCH(QString, named);

    const auto setup = VirtualMouseSetup::parse(text);
    QVERIFY(!setup.ok());
    QVERIFY2(setup.error().contains(named), qPrintable(setup.error()));

    // Nothing is plugged in for a refused text.
    VirtualHid hid;
    // plugPreset() has to check the whole text before it plugs anything in: in "cable,slow" the
    // kind is good, yet no cable mouse may appear.
    QVERIFY(!hid.plugPreset(text).ok());
    QVERIFY(hid.present().isEmpty());
}

void TestVirtualFaults::pluggedDevicesCarryTheFaults() {
    VirtualHid hid;
    QVERIFY(hid.plugPreset(QStringLiteral("both,mute-writes,latency=30")).ok());
    const QList<VirtualHidDevice *> devices = hid.present();
    QCOMPARE(devices.size(), 2);
    // Presence order is part of the contract: "both" gives the cable mouse first.
    QCOMPARE(devices[0]->firmware()->flavour(), MouseFirmware::Flavour::Cable);
    QCOMPARE(devices[1]->firmware()->flavour(), MouseFirmware::Flavour::Dongle);
    for (VirtualHidDevice *d : devices) {
        QVERIFY(d->muteWrites);
        QVERIFY(!d->failChangingWrites);
        QVERIFY(!d->silent);
        QCOMPARE(d->latencyMs, 30);
    }
}

void TestVirtualFaults::corruptMacro_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("address"); // where the wrong byte lands, -1 none

    QTest::newRow("healthy") << "cable" << -1;
    // Without a number the fault lands at 66, which is byte 10 of the piece that starts at 56.
    QTest::newRow("empty record's flags") << "cable,corrupt-macro" << 66;
    QTest::newRow("first byte") << "dongle,corrupt-macro=0" << 0;
    QTest::newRow("inside the second piece") << "cable,latency=0,corrupt-macro=100" << 100;
    QTest::newRow("last byte") << "cable,corrupt-macro=4095" << 4095;
}

// The mouse takes a macro piece, answers it, and keeps every byte as written but the one at the
// fault's address, which differs from what was sent; reads give back what it kept.
void TestVirtualFaults::corruptMacro() {
    QFETCH(QString, text);
    QFETCH(int, address);

    const auto setup = VirtualMouseSetup::parse(text);
    QVERIFY2(setup.ok(), qPrintable(setup.error()));
    QCOMPARE(setup->corruptMacroAt, address);
    VirtualHid hid;
    QVERIFY(hid.plugPreset(text).ok());
    // The firmware belongs to the plugged device, so the reference holds only while hid keeps that
    // device.
    MouseFirmware &fw = *hid.present().first()->firmware();

    // Two pieces over the address (or the start of memory), with bytes that are all different.
    const int base = address < 0 ? 0 : std::min(address / 56 * 56, 4096 - 112);
    QByteArray sent;
    // As 7 is odd, i * 7 + 3 does not repeat within 256 steps, so the 112 bytes differ and a
    // shifted or swapped piece cannot pass.
    for (int i = 0; i < 112; ++i)
        sent.append(char(quint8(i * 7 + 3)));
    for (int e = 0; e < 2; ++e) {
        const QByteArray frame =
            CommandChannel::buildFrame(MouseApi::macroPieceFrame(sent.mid(56 * e, 56), base + 56 * e, true));
        // The frame goes straight to the firmware, with its first byte as a separate argument, so
        // neither the event loop nor a latency is involved.
        const QList<QByteArray> answers = fw.handleOutput(quint8(frame[0]), frame.mid(1));
        QCOMPARE(answers.size(), 1);
    }
    // Shows that the pieces arrived intact, so a differing byte below comes from the fault and not
    // from a rejected frame.
    QCOMPARE(fw.checksumErrors, 0);
    int differing = 0;
    for (int i = 0; i < 112; ++i) {
        if (fw.macroMemory[base + i] != quint8(sent[i])) {
            ++differing;
            // For a healthy mouse the address is -1, which no memory position equals, so any
            // differing byte fails at once.
            QCOMPARE(base + i, address);
        }
    }
    // The loop accepts a difference at the address but does not require one; this catches a fault
    // that changed nothing.
    QCOMPARE(differing, address < 0 ? 0 : 1);
}

void TestVirtualFaults::commands_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Bytes>("frame");
    QTest::addColumn<bool>("changing");

    // The flag is stated by hand and later compared with the firmware's own classification, so a
    // new command needs the right value here.
    const QList<std::tuple<const char *, Bytes, bool>> commands{
        {"status", MouseApi::connectStatusRequest(), false},
        {"version", MouseApi::versionRequest(), false},
        {"battery", MouseApi::batteryRequest(), false},
        {"keys read", MouseApi::keysRequest(), false},
        {"settings read", MouseApi::configRequest(), false},
        {"macro memory read", Bytes{6, 12, 56, 0, 0}, false},
        {"settings write", MouseApi::configWrite(slowSettings()), true},
        {"key write", MouseApi::keysWrite(keysWithVolumeUp()), true},
        {"light mode", MouseApi::lightModeWrite(5), true},
        {"macro piece", MouseApi::macroPieceFrame(QByteArray(56, 0x11), 0, true), true},
        {"macro commit", MouseApi::macroCommitFrame(), true},
        {"macro memory erase", Bytes{6, 15, 4}, true},
    };
    const QList<std::pair<const char *, Fault>> faults{
        {"healthy", Fault::None}, {"mute-writes", Fault::MuteWrites}, {"fail-writes", Fault::FailWrites}};
    // Pairs each fault with each command, 3 times 12 or 36 rows, named like "mute-writes, light
    // mode".
    for (const auto &[faultName, fault] : faults)
        for (const auto &[name, frame, changing] : commands)
            QTest::addRow("%s, %s", faultName, name) << fault << frame << changing;
}

// Queries always answer. A healthy mouse answers a command that changes it and changes; with
// mute-writes it takes the report but neither answers nor changes; with fail-writes the report
// cannot be sent at all.
void TestVirtualFaults::commands() {
    QFETCH(Fault, fault);
    QFETCH(Bytes, frame);
    QFETCH(bool, changing);

    VirtualMouseFixture f;
    f.device->muteWrites = fault == Fault::MuteWrites;
    f.device->failChangingWrites = fault == Fault::FailWrites;
    // Macro memory that an erase visibly changes.
    f.firmware().macroMemory.fill(0);
    // Taken after the fill above; taken earlier, the fill itself would count as a change made by
    // the command.
    const QByteArray before = state(f.firmware());

    const QByteArray bytes = CommandChannel::buildFrame(frame);
    // fail-writes and mute-writes can spare the queries only if reads and writes are told apart
    // correctly, so a wrong classification is reported before its effects are.
    QVERIFY2(MouseFirmware::changesState(quint8(bytes[0]), bytes.mid(1)) == changing, "classification");
    // Has to be connected before the report is sent, or an answer could go by uncounted.
    QSignalSpy answers(f.device, &PlatformHidDevice::inputReport);
    // Empty until the completion runs, which keeps "not finished yet" apart from "finished with an
    // error".
    std::optional<Status> sent;
    f.device->sendReport(quint8(bytes[0]), bytes.mid(1), [&](Status s) { sent = s; });
    QTRY_VERIFY(sent.has_value());
    // The answer is queued ahead of the write's completion; let whatever was queued arrive.
    QCoreApplication::processEvents();

    // A refused command is always an ignored one too, but not the reverse. A key write with
    // fail-writes fails and leaves no report written; with mute-writes it succeeds and leaves one.
    // Neither is answered nor changes the state. For a query both values are false under each
    // fault.
    const bool refused = changing && fault == Fault::FailWrites;
    const bool ignored = changing && fault != Fault::None;
    QCOMPARE(sent->ok(), !refused);
    QCOMPARE(f.device->written().size(), refused ? 0 : 1);
    QCOMPARE(answers.size(), ignored ? 0 : 1);
    QCOMPARE(state(f.firmware()) != before, changing && !ignored);
}

QTEST_GUILESS_MAIN(TestVirtualFaults)
#include "test_virtualfaults.moc"
