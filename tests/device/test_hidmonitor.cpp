/*
 * Drives HidMonitor on top of a virtual platform and checks which listeners hear about a plug or
 * unplug, in what order and how often. HidMonitor and HidRegistry keep state that outlives a
 * single test, so both are reset before and after each one. A typical test registers listeners
 * with on(), starts monitoring, plugs devices into the virtual platform and compares the log that
 * the recorder callbacks leave in m_calls.
 */
#include "device/HidMonitor.h"
#include "device/HidRegistry.h"
#include "device/virtual/VirtualHid.h"

#include <QTest>

#include <memory>

using namespace kv20;

namespace {

// Counts the subscriptions so a test can see the monitor subscribe only once.
class CountingHid : public VirtualHid {
public:
    using VirtualHid::VirtualHid;
    // Counts first and then passes the call on, so the platform really becomes subscribed and plug
    // events still reach the monitor.
    void subscribe() override {
        ++subscribeCalls;
        VirtualHid::subscribe();
    }
    int subscribeCalls = 0;
};

PlatformDeviceInfo someDevice() {
    PlatformDeviceInfo info;
    info.vendorId = 43172;
    info.productName = QStringLiteral("Gaming Mouse KV20");
    info.collections = QList<HidCollection>{{1, 2}, {65281, 16}};
    return info;
}

} // namespace

class TestHidMonitor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fansOutInRegistrationOrder();
    void eventsBeforeStartAreIgnored();
    void stopByOnePageSilencesEveryPage();
    void offRemovesOnlyThatListener();
    void listenerMayRemoveItselfWhileCalled();
    void subscribesToThePlatformOnce();

private:
    std::unique_ptr<CountingHid> m_hid;
    QStringList m_calls; // "<listener>:<event>:<device path>"
    // The callback keeps copies of both strings but a bare this, so it must not be called after
    // the test object is gone. The event part of the log line is the label given here, not
    // something the monitor reports, so it has to match the name passed to on().
    HidMonitor::Callback recorder(const QString &name, const QString &event) {
        return [this, name, event](PlatformHidDevice *device) {
            m_calls.append(name + QLatin1Char(':') + event + QLatin1Char(':') + device->info().path);
        };
    }
};

void TestHidMonitor::init() {
    HidMonitor::reset();
    HidRegistry::instance().reset();
    m_hid = std::make_unique<CountingHid>();
    HidRegistry::instance().setPlatform(m_hid.get());
    m_calls.clear();
}

void TestHidMonitor::cleanup() {
    HidMonitor::reset();
    // The registry got a raw pointer to the platform in init(), so it has to let go before m_hid
    // destroys that object.
    HidRegistry::instance().reset();
    m_hid.reset();
}

void TestHidMonitor::fansOutInRegistrationOrder() {
    HidMonitor::on(QStringLiteral("connect"), recorder(QStringLiteral("home"), QStringLiteral("connect")));
    HidMonitor::on(QStringLiteral("remove"), recorder(QStringLiteral("home"), QStringLiteral("remove")));
    HidMonitor::on(QStringLiteral("connect"), recorder(QStringLiteral("detail"), QStringLiteral("connect")));
    HidMonitor::on(QStringLiteral("remove"), recorder(QStringLiteral("detail"), QStringLiteral("remove")));
    HidMonitor::startMonitoring();

    auto *device = m_hid->plugDevice(someDevice());
    const QString path = device->info().path;
    QCOMPARE(m_calls, QStringList({"home:connect:" + path, "detail:connect:" + path}));

    m_calls.clear();
    m_hid->unplug(device);
    QCOMPARE(m_calls, QStringList({"home:remove:" + path, "detail:remove:" + path}));
}

void TestHidMonitor::eventsBeforeStartAreIgnored() {
    HidMonitor::on(QStringLiteral("connect"), recorder(QStringLiteral("home"), QStringLiteral("connect")));
    HidMonitor::on(QStringLiteral("remove"), recorder(QStringLiteral("home"), QStringLiteral("remove")));
    auto *device = m_hid->plugDevice(someDevice());

    // Events reaching the monitor while it is off are dropped, not held back for later.
    HidMonitor::onConnect(device);
    HidMonitor::onDisconnect(device);
    QVERIFY(!HidMonitor::hasMonitored());
    HidMonitor::startMonitoring();
    QVERIFY(m_calls.isEmpty());

    // The listeners never heard of this device being connected, yet its removal is delivered once
    // monitoring runs. The connect listener stays silent because each event has its own list.
    HidMonitor::onDisconnect(device);
    QCOMPARE(m_calls, QStringList({"home:remove:" + device->info().path}));
}

void TestHidMonitor::stopByOnePageSilencesEveryPage() {
    HidMonitor::on(QStringLiteral("connect"), recorder(QStringLiteral("home"), QStringLiteral("connect")));
    HidMonitor::on(QStringLiteral("connect"), recorder(QStringLiteral("detail"), QStringLiteral("connect")));
    HidMonitor::startMonitoring();
    HidMonitor::stopMonitoring(); // the detail page leaves and stops the monitor

    auto *whileOff = m_hid->plugDevice(someDevice());
    QVERIFY(m_calls.isEmpty());
    QVERIFY(m_hid->subscribed()); // stopping keeps the platform subscription

    // No listener is registered again before this second start, so the list expected below also
    // shows that listeners survive a stop.
    HidMonitor::startMonitoring();
    auto *afterStart = m_hid->plugDevice(someDevice());
    QCOMPARE(m_calls,
             QStringList({"home:connect:" + afterStart->info().path, "detail:connect:" + afterStart->info().path}));
    // Backs up the comparison above: if both devices shared a path, a late report of the first
    // could pass for the report of the second.
    QVERIFY(whileOff->info().path != afterStart->info().path);
}

void TestHidMonitor::offRemovesOnlyThatListener() {
    HidMonitor::on(QStringLiteral("connect"), recorder(QStringLiteral("a"), QStringLiteral("connect")));
    const auto b = HidMonitor::on(QStringLiteral("connect"), recorder(QStringLiteral("b"), QStringLiteral("connect")));
    HidMonitor::on(QStringLiteral("connect"), recorder(QStringLiteral("c"), QStringLiteral("connect")));
    const auto bRemove =
        HidMonitor::on(QStringLiteral("remove"), recorder(QStringLiteral("b"), QStringLiteral("remove")));
    HidMonitor::startMonitoring();

    HidMonitor::off(QStringLiteral("connect"), b);
    // An id belongs to one list: removing it from the other list leaves that list alone.
    HidMonitor::off(QStringLiteral("connect"), bRemove);

    auto *device = m_hid->plugDevice(someDevice());
    m_hid->unplug(device);
    // The path is read after the unplug, which relies on the virtual platform keeping the device
    // object alive.
    const QString path = device->info().path;
    QCOMPARE(m_calls, QStringList({"a:connect:" + path, "c:connect:" + path, "b:remove:" + path}));
}

void TestHidMonitor::listenerMayRemoveItselfWhileCalled() {
    // The id is known only once on() has returned, so the lambda captures self by reference and
    // reads it when the first device is plugged in.
    HidMonitor::ListenerId self = 0;
    int selfCalls = 0;
    self = HidMonitor::on(QStringLiteral("connect"), [&](PlatformHidDevice *) {
        ++selfCalls;
        HidMonitor::off(QStringLiteral("connect"), self);
    });
    HidMonitor::on(QStringLiteral("connect"), recorder(QStringLiteral("after"), QStringLiteral("connect")));
    HidMonitor::startMonitoring();

    m_hid->plugDevice(someDevice());
    m_hid->plugDevice(someDevice());
    // The first plug calls both listeners and the second only the one behind, giving 1 and 2. If
    // the removal disturbed the running loop, the listener behind would be skipped on the first
    // plug and the log would hold one line.
    QCOMPARE(selfCalls, 1);
    QCOMPARE(m_calls.size(), 2); // the listener behind it was reached both times
}

void TestHidMonitor::subscribesToThePlatformOnce() {
    HidMonitor::on(QStringLiteral("connect"), recorder(QStringLiteral("home"), QStringLiteral("connect")));
    HidMonitor::startMonitoring();
    HidMonitor::stopMonitoring();
    HidMonitor::startMonitoring();
    HidMonitor::startMonitoring();
    // Three starts, one after a stop and one while already running, still add up to a single
    // subscription.
    QCOMPARE(m_hid->subscribeCalls, 1);
    QVERIFY(HidMonitor::hasMonitored());

    // A second subscription would also connect the events twice.
    m_hid->plugDevice(someDevice());
    QCOMPARE(m_calls.size(), 1);
}

QTEST_GUILESS_MAIN(TestHidMonitor)
#include "test_hidmonitor.moc"
