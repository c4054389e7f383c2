// A page's hold on hot-plug: typed events reach the holder while it holds on, none once it let go
// (even one whose delivery had begun), and letting go switches the monitor off.
#include "context/HotPlugSubscription.h"
#include "device/HidMonitor.h"
#include "device/HidRegistry.h"
#include "device/virtual/VirtualHid.h"

#include <QTest>

#include <memory>

using namespace kv20;

Q_DECLARE_METATYPE(HotPlugSubscription::Sources)

namespace {

// "connected:<product>:<vendor id>" or "removed:…", one line per event the holder saw.
QString describe(const HotPlugEvent &event) {
    return QStringLiteral("%1:%2:%3")
        .arg(event.kind == HotPlugEvent::Kind::Connected ? QStringLiteral("connected") : QStringLiteral("removed"),
             event.productName.value_or(QStringLiteral("<none>")))
        .arg(event.vendorId);
}

} // namespace

class TestHotPlugSubscription : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void eventsReachTheHolder_data();
    void eventsReachTheHolder();
    void noneAfterLettingGo_data();
    void noneAfterLettingGo();
    void noneOnceLetGoDuringTheSameEvent_data();
    void noneOnceLetGoDuringTheSameEvent();

private:
    QStringList *record(HotPlugSubscription *subscription) {
        auto *seen = new QStringList;
        m_seen.emplace_back(seen);
        connect(subscription, &HotPlugSubscription::hotPlugged, this,
                [seen](const HotPlugEvent &event) { seen->append(describe(event)); });
        return seen;
    }

    std::unique_ptr<VirtualHid> m_hid;
    std::vector<std::unique_ptr<QStringList>> m_seen;
};

void TestHotPlugSubscription::init() {
    HidMonitor::reset();
    HidRegistry::instance().reset();
    m_hid = std::make_unique<VirtualHid>();
    HidRegistry::instance().setPlatform(m_hid.get());
}

void TestHotPlugSubscription::cleanup() {
    HidMonitor::reset();
    HidRegistry::instance().reset();
    m_hid.reset();
    m_seen.clear();
}

void TestHotPlugSubscription::eventsReachTheHolder_data() {
    QTest::addColumn<HotPlugSubscription::Sources>("sources");
    QTest::addColumn<QStringList>("expected");

    const QString cableIn = QStringLiteral("connected:Gaming Mouse KV20:43172");
    const QString dongleIn = QStringLiteral("connected:USB DONGLE:43173");
    const QString cableOut = QStringLiteral("removed:Gaming Mouse KV20:43172");
    QTest::newRow("the monitor") << HotPlugSubscription::Sources::Monitor << QStringList{cableIn, dongleIn, cableOut};
    // The home page hears both, each event once from each.
    QTest::newRow("the monitor and the platform")
        << HotPlugSubscription::Sources::MonitorAndPlatform
        << QStringList{cableIn, cableIn, dongleIn, dongleIn, cableOut, cableOut};
}

void TestHotPlugSubscription::eventsReachTheHolder() {
    QFETCH(HotPlugSubscription::Sources, sources);
    QFETCH(QStringList, expected);

    HotPlugSubscription subscription(sources);
    QVERIFY(subscription.isActive());
    QVERIFY(HidMonitor::shouldMonitor());
    QStringList *seen = record(&subscription);

    VirtualHidDevice *cable = m_hid->plugMouse(MouseFirmware::Flavour::Cable);
    m_hid->plugMouse(MouseFirmware::Flavour::Dongle);
    m_hid->unplug(cable);
    QCOMPARE(*seen, expected);
}

void TestHotPlugSubscription::noneAfterLettingGo_data() {
    QTest::addColumn<HotPlugSubscription::Sources>("sources");
    QTest::addColumn<bool>("destroy"); // let go by destruction rather than release()

    QTest::newRow("released, monitor") << HotPlugSubscription::Sources::Monitor << false;
    QTest::newRow("released, monitor and platform") << HotPlugSubscription::Sources::MonitorAndPlatform << false;
    QTest::newRow("destroyed, monitor and platform") << HotPlugSubscription::Sources::MonitorAndPlatform << true;
}

void TestHotPlugSubscription::noneAfterLettingGo() {
    QFETCH(HotPlugSubscription::Sources, sources);
    QFETCH(bool, destroy);

    auto going = std::make_unique<HotPlugSubscription>(sources);
    QStringList *goneSeen = record(going.get());
    if (destroy) {
        going.reset();
    } else {
        going->release();
        QVERIFY(!going->isActive());
    }
    QVERIFY(!HidMonitor::shouldMonitor());

    // The next holder switches the monitor on again; only it hears what happens from now on.
    HotPlugSubscription next(sources);
    QStringList *nextSeen = record(&next);
    m_hid->unplug(m_hid->plugMouse(MouseFirmware::Flavour::Cable));
    QVERIFY2(goneSeen->isEmpty(), qPrintable(goneSeen->join(QLatin1Char(' '))));
    QVERIFY(!nextSeen->isEmpty());
    if (going)
        going->release(); // a second release leaves the monitor and the next holder alone
    QVERIFY(HidMonitor::shouldMonitor());
    m_hid->plugMouse(MouseFirmware::Flavour::Dongle);
    QCOMPARE(nextSeen->last(), QStringLiteral("connected:USB DONGLE:43173"));
}

void TestHotPlugSubscription::noneOnceLetGoDuringTheSameEvent_data() {
    QTest::addColumn<bool>("destroy");
    QTest::newRow("released") << false;
    QTest::newRow("destroyed") << true;
}

void TestHotPlugSubscription::noneOnceLetGoDuringTheSameEvent() {
    QFETCH(bool, destroy);

    // A page's handler that leaves the page, which lets go of the other holder while the monitor
    // is still delivering the same event.
    HotPlugSubscription first;
    auto second = std::make_unique<HotPlugSubscription>();
    QStringList *secondSeen = record(second.get());
    connect(&first, &HotPlugSubscription::hotPlugged, this, [&second, destroy] {
        if (destroy)
            second.reset();
        else if (second)
            second->release();
    });

    m_hid->plugMouse(MouseFirmware::Flavour::Cable);
    QVERIFY2(secondSeen->isEmpty(), qPrintable(secondSeen->join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestHotPlugSubscription)
#include "test_hotplugsubscription.moc"
