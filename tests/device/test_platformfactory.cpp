// The one place that picks the host HID facility: the hardware for no setup, else the virtual mouse
// of the setup's kind with its faults on every device it plugs in; a bad setup is refused.
#include "device/PlatformFactory.h"
#include "device/platform/LinuxHid.h"
#include "device/virtual/VirtualHid.h"

#include <QTest>

using namespace kv20;

class TestPlatformFactory : public QObject {
    Q_OBJECT
private slots:
    // The null QString passed here is the "no setup" input. The cast gives null for a host of
    // another class, so a virtual host coming back fails the check.
    void noSetupIsTheHardware();
    void virtualMouse_data();
    void virtualMouse();
    void badSetupIsRefused_data();
    void badSetupIsRefused();
};

void TestPlatformFactory::noSetupIsTheHardware() {
    auto created = PlatformFactory::create(QString());
    QVERIFY2(created.ok(), qPrintable(created.error()));
    QVERIFY(qobject_cast<LinuxHid *>(created.value().get()));
}

// The flavour list carries both the number of devices and their order: "both,silent" must plug in
// the cable mouse first and the dongle second, with the fault set on the two of them.
void TestPlatformFactory::virtualMouse_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("flavours"); // of the plugged devices, in order
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("muteWrites");
    QTest::addColumn<bool>("failWrites");
    QTest::addColumn<int>("latencyMs");

    QTest::newRow("cable") << "cable" << QStringList{"cable"} << false << false << false << 0;
    QTest::newRow("dongle") << "dongle" << QStringList{"dongle"} << false << false << false << 0;
    QTest::newRow("both, silent") << "both,silent" << QStringList{"cable", "dongle"} << true << false << false << 0;
    QTest::newRow("mute writes with latency")
        << "cable,mute-writes,latency=40" << QStringList{"cable"} << false << true << false << 40;
    QTest::newRow("failing writes") << "dongle,fail-writes" << QStringList{"dongle"} << false << false << true << 0;
}

void TestPlatformFactory::virtualMouse() {
    QFETCH(QString, setup);
    QFETCH(QStringList, flavours);
    QFETCH(bool, silent);
    QFETCH(bool, muteWrites);
    QFETCH(bool, failWrites);
    QFETCH(int, latencyMs);

    auto created = PlatformFactory::create(setup);
    QVERIFY2(created.ok(), qPrintable(created.error()));
    // The pointer is borrowed: the host stays owned by the result in created, which therefore has
    // to live until the end of the test.
    auto *hid = qobject_cast<VirtualHid *>(created.value().get());
    QVERIFY(hid);
    QStringList plugged;
    // Faults are compared on every plugged device, so a setup that reached only the first mouse of
    // "both" fails here. The flags a row leaves false are compared too, which catches one fault
    // switching on another.
    for (VirtualHidDevice *device : hid->present()) {
        plugged << (device->firmware()->flavour() == MouseFirmware::Flavour::Cable ? "cable" : "dongle");
        QCOMPARE(device->silent, silent);
        QCOMPARE(device->muteWrites, muteWrites);
        QCOMPARE(device->failChangingWrites, failWrites);
        QCOMPARE(device->latencyMs, latencyMs);
        QVERIFY(device->info().canOpen);
    }
    // Also guards the loop above, which would check nothing if no device were present.
    QCOMPARE(plugged, flavours);
    // The devices are there before anyone subscribes, as plugged-in hardware is at start.
    auto listed = hid->grantedDevices();
    QVERIFY(listed.ok());
    QCOMPARE(listed.value().size(), flavours.size());
}

// Each row breaks one part of the text: the kind, the fault word or the value after "latency=".
// The expected part includes its quotes, so the message has to single out that word.
void TestPlatformFactory::badSetupIsRefused_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("named"); // the part the message points at

    QTest::newRow("unknown kind") << "mouse"
                                  << "'mouse'";
    QTest::newRow("unknown fault") << "both,slow"
                                   << "'slow'";
    QTest::newRow("latency not a number") << "cable,latency=soon"
                                          << "'soon'";
}

void TestPlatformFactory::badSetupIsRefused() {
    QFETCH(QString, setup);
    QFETCH(QString, named);

    auto created = PlatformFactory::create(setup);
    QVERIFY(!created.ok());
    // A failure of another kind would not do: a bad setup has to be told apart by its kind, not
    // just by its message.
    QVERIFY(created.failedAs(Failure::Kind::Refused));
    QVERIFY2(created.error().contains(named), qPrintable(created.error()));
}

QTEST_GUILESS_MAIN(TestPlatformFactory)
#include "test_platformfactory.moc"
