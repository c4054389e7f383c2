// What the program keeps per device address (the registry entry, the report buffer, the command
// handle and queue) goes when the device is unplugged: a replug gets a new address, so nothing
// kept under the old one can ever be used again, and a long session would pile it up.

#include "support/VirtualMouseFixture.h"

#include <QTest>

#include <algorithm>

using namespace kv20;
using namespace kv20::test;

namespace {

QStringList sorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

class TestHotplugRelease : public QObject {
    Q_OBJECT
private slots:
    void unpluggedAddressesHoldNothing_data();
    void unpluggedAddressesHoldNothing();
};

void TestHotplugRelease::unpluggedAddressesHoldNothing_data() {
    QTest::addColumn<QString>("use"); // what happens to each plugged mouse before and after its unplug
    QTest::newRow("listed only") << "listed";
    QTest::newRow("opened and asked") << "asked";
    QTest::newRow("unplugged while a command waits for its answer") << "mid-command";
    QTest::newRow("asked again after the unplug") << "after";
}

void TestHotplugRelease::unpluggedAddressesHoldNothing() {
    QFETCH(QString, use);
    constexpr int kCycles = 3;
    VirtualMouseFixture f; // the mouse that stays plugged in throughout
    HidMonitor::startMonitoring();
    QCOMPARE(await(f.api()->getConnectStatus()), 1);
    const QStringList resident{f.entry.address};

    QStringList removed;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        VirtualHidDevice *mouse = f.hid.plugMouse(MouseFirmware::Flavour::Cable);
        QString address;
        for (const HidDeviceEntry &entry : await(HidRegistry::instance().devices(false, kVendorInterface)))
            if (entry._device == mouse)
                address = entry.address;
        QVERIFY(!address.isEmpty());

        if (use == QLatin1String("listed")) {
            f.hid.unplug(mouse);
        } else if (use == QLatin1String("mid-command")) {
            MouseApi api{CommandChannel(address)};
            mouse->latencyMs = 100; // the answer is still on its way when the mouse goes
            auto pending = api.getConnectStatus();
            QTRY_COMPARE(mouse->written().size(), 1);
            f.hid.unplug(mouse);
            await(std::move(pending));
        } else {
            // The page's API object outlives the mouse and may still be asked.
            MouseApi api{CommandChannel(address)};
            QCOMPARE(await(api.getConnectStatus()), 1);
            f.hid.unplug(mouse);
            if (use == QLatin1String("after"))
                await(api.getConnectStatus());
        }
        removed.append(address);

        QCOMPARE(sorted(HidRegistry::instance().hid_cache().keys()), resident);
        QCOMPARE(sorted(CommandChannel::heldAddresses()), resident);
        QCOMPARE(sorted(HidDevice::reportStateAddresses()), resident);
    }
    QCOMPARE(removed.size(), kCycles);
    // The mouse that stayed still answers through what it kept.
    QCOMPARE(await(f.api()->getConnectStatus()), 1);
}

QTEST_GUILESS_MAIN(TestHotplugRelease)
#include "test_hotplugrelease.moc"
