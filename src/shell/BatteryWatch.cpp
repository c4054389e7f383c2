#include "shell/BatteryWatch.h"

#include "context/DeviceContext.h"
#include "device/HidRegistry.h"
#include "device/Wire.h"
#include "protocol/MouseRules.h"
#include "ui/common/Router.h"

#include <QLoggingCategory>
#include <QMetaObject>

namespace kv20 {

Q_LOGGING_CATEGORY(lcBattery, "kv20.shell.battery")

BatteryWatch::BatteryWatch(Router *router, LanguageService *language, QObject *parent)
    : QObject(parent), m_router(router), m_language(language) {
    if (PlatformHid *platform = HidRegistry::instance().platform()) {
        connect(platform, &PlatformHid::deviceDisconnected, this, &BatteryWatch::onDeviceRemoved);
        // Queued: the device is listed by the time the connect looks for it.
        connect(platform, &PlatformHid::deviceConnected, this, &BatteryWatch::onDeviceConnected, Qt::QueuedConnection);
        platform->subscribe();
    }
    if (router) {
        connect(router, &Router::currentContextChanged, this, &BatteryWatch::followPage);
        followPage(router->currentContext());
    } else {
        publish();
    }
}

BatteryWatch::~BatteryWatch() = default;

DeviceContext *BatteryWatch::source() const {
    return m_source.data();
}

void BatteryWatch::followPage(DeviceContext *context) {
    m_pageContext = context;
    // The new page connects a context of its own; one of the watch's would only compete with it.
    follow(context);
    m_own.reset();
}

void BatteryWatch::follow(DeviceContext *context) {
    for (const auto &c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    m_source = context;
    if (context) {
        for (auto signal : {&DeviceContext::deviceStatusChanged, &DeviceContext::connectedMouseChanged,
                            &DeviceContext::batteryChanged, &DeviceContext::chargeFlagChanged,
                            &DeviceContext::mouseStatusChanged, &DeviceContext::connectModeChanged})
            m_sourceConnections << connect(context, signal, this, &BatteryWatch::schedule);
        m_sourceConnections << connect(context, &QObject::destroyed, this, &BatteryWatch::schedule);
    }
    schedule();
}

void BatteryWatch::schedule() {
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scheduled = false;
            publish();
        },
        Qt::QueuedConnection);
}

bool BatteryWatch::sourceGone() const {
    const MouseApi *api = m_source ? m_source->connectedMouse() : nullptr;
    return api && !m_goneAddress.isEmpty() && api->api.address() == m_goneAddress;
}

BatteryReading BatteryWatch::compute() const {
    BatteryReading r;
    if (!m_source || !m_source->deviceStatus() || !m_source->connectedMouse() || sourceGone())
        return r;
    // A receiver without its mouse in reach is no mouse to speak of.
    if (m_source->connectedMouse()->vendorId == wire::kReceiverVendorId &&
        m_source->mouseStatus() != wire::linkStatus::kReceiverLinked)
        return r;
    r.connected = true;
    r.level = m_source->battery();
    r.charging = MouseRules::isCharging(m_source->chargeFlag(), m_source->connectMode());
    return r;
}

void BatteryWatch::publish() {
    const BatteryReading r = compute();
    if (r == m_reading)
        return;
    m_reading = r;
    emit readingChanged(r);
    if (!r.connected || r.level <= 0)
        return;
    if (r.level > kRearmAbove) {
        m_armed = true;
    } else if (r.level < kLowBelow && !r.charging && m_armed) {
        m_armed = false;
        qCDebug(lcBattery) << "low battery" << r.level;
        emit lowBattery(r.level);
    }
}

void BatteryWatch::onDeviceRemoved(PlatformHidDevice *device) {
    const MouseApi *api = m_source ? m_source->connectedMouse() : nullptr;
    if (!device || !api || device->boundAddress.isEmpty() || device->boundAddress != api->api.address())
        return;
    // A replugged device comes back under a new address, so this one stays gone.
    m_goneAddress = device->boundAddress;
    schedule();
}

void BatteryWatch::onDeviceConnected() {
    // Only a connection that went with its device is replaced; a page that has none yet connects
    // by itself (the home page after its next refresh, the detail page at once).
    if (!sourceGone())
        return;
    m_own = std::make_unique<DeviceContext>(nullptr, nullptr, m_language);
    follow(m_own.get());
    QPointer<DeviceContext> own(m_own.get());
    [](QPointer<DeviceContext> own) -> QCoro::Task<> {
        auto connected = co_await own->connectMouse(kVendorInterface, QString());
        if (own && !connected.ok())
            qCWarning(lcBattery).noquote() << "Battery watch could not connect:" << connected.error();
    }(own);
}

} // namespace kv20
