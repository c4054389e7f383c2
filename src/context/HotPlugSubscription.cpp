/*
 * Merges hot-plug callbacks from the process-wide monitor, and optionally from the platform, into
 * one Qt signal carrying copied device data. Listeners are registered before monitoring starts.
 * Each route ends in `deliver`, whose check of `m_active` silences callbacks that arrive after
 * `release`.
 */
#include "context/HotPlugSubscription.h"

#include "device/HidMonitor.h"
#include "device/HidRegistry.h"

#include <QPointer>

namespace kv20 {

HotPlugSubscription::HotPlugSubscription(Sources sources, QObject *parent) : QObject(parent) {
    // The monitor walks a copy of its listeners, so one of them may still be called after this
    // object let go of it, or after it was deleted by an earlier listener of the same event.
    const QPointer<HotPlugSubscription> self(this);
    // The returned id is kept because `release` needs it to remove this listener.
    m_onConnect = HidMonitor::on(QStringLiteral("connect"), [self](PlatformHidDevice *device) {
        if (self)
            self->deliver(HotPlugEvent::Kind::Connected, device);
    });
    m_onRemove = HidMonitor::on(QStringLiteral("remove"), [self](PlatformHidDevice *device) {
        if (self)
            self->deliver(HotPlugEvent::Kind::Removed, device);
    });
    if (sources == Sources::MonitorAndPlatform) {
        if (PlatformHid *platform = HidRegistry::instance().platform()) {
            // Using `this` as context ends the connection with the object; keeping the handle lets
            // `release` cut it earlier.
            m_platformConnections << connect(
                platform, &PlatformHid::deviceConnected, this,
                [this](PlatformHidDevice *device) { deliver(HotPlugEvent::Kind::Connected, device); });
            m_platformConnections << connect(
                platform, &PlatformHid::deviceDisconnected, this,
                [this](PlatformHidDevice *device) { deliver(HotPlugEvent::Kind::Removed, device); });
        }
    }
    HidMonitor::startMonitoring();
}

HotPlugSubscription::~HotPlugSubscription() {
    release();
}

void HotPlugSubscription::release() {
    // The destructor calls this again after an explicit release; returning here keeps it from
    // stopping a monitor that another subscription has since started.
    if (!m_active)
        return;
    m_active = false;
    HidMonitor::off(QStringLiteral("connect"), m_onConnect);
    HidMonitor::off(QStringLiteral("remove"), m_onRemove);
    for (const auto &c : m_platformConnections)
        disconnect(c);
    m_platformConnections.clear();
    HidMonitor::stopMonitoring();
}

void HotPlugSubscription::deliver(HotPlugEvent::Kind kind, const PlatformHidDevice *device) {
    if (!m_active)
        return;
    HotPlugEvent event;
    event.kind = kind;
    // A null device still produces an event, with no product name and vendor id -1, the same id as
    // for a device that reports none.
    if (device) {
        event.productName = normalizeProductName(device->info().productName);
        event.vendorId = device->info().vendorId.value_or(-1);
    }
    emit hotPlugged(event);
}

} // namespace kv20
