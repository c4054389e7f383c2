/*
 * Stands in for the host's HID facility with devices held in a list. The plug methods build a
 * device as a child of this object and pass it to add, which lists it and announces it once
 * someone has subscribed; unplug takes it off the list and announces that. Both listing methods
 * read the list through present(), and differ in whether they filter by canOpen and obey
 * failListing.
 */
#include "device/virtual/VirtualHid.h"

namespace kv20 {

VirtualHidDevice *VirtualHid::add(VirtualHidDevice *device) {
    m_devices.append(device);
    // Devices plugged in before subscribe() raise no signal; callers find them by listing.
    if (m_subscribed)
        emit deviceConnected(device);
    return device;
}

VirtualHidDevice *VirtualHid::plugMouse(MouseFirmware::Flavour flavour) {
    return plugMouse(std::make_shared<MouseFirmware>(flavour));
}

VirtualHidDevice *VirtualHid::plugMouse(std::shared_ptr<MouseFirmware> firmware) {
    const QString path = QStringLiteral("virtual:%1").arg(m_nextPath++);
    // Must come before the std::move below, which leaves firmware empty.
    auto info = VirtualHidDevice::mouseInfo(*firmware, path);
    return add(new VirtualHidDevice(info, std::move(firmware), this));
}

VirtualHidDevice *VirtualHid::plugDevice(PlatformDeviceInfo info) {
    if (info.path.isEmpty())
        info.path = QStringLiteral("virtual:%1").arg(m_nextPath++);
    return add(new VirtualHidDevice(std::move(info), nullptr, this));
}

void VirtualHid::unplug(VirtualHidDevice *device) {
    // A null device or one already unplugged is ignored, so a second call does not announce the
    // removal again.
    if (!device || !m_devices.contains(device))
        return;
    // The device leaves the list and is marked before the signal, so a slot that lists devices or
    // tries to open this one already sees it gone.
    m_devices.removeAll(device);
    device->markUnplugged();
    if (m_subscribed)
        emit deviceDisconnected(device);
    // The object stays alive (handles keep pointing at it); only the parent frees it.
}

Status VirtualHid::plugPreset(const QString &preset) {
    const auto setup = VirtualMouseSetup::parse(preset);
    if (!setup.ok())
        return setup.failure();
    plug(setup.value());
    return success();
}

void VirtualHid::plug(const VirtualMouseSetup &setup) {
    QList<VirtualHidDevice *> plugged;
    if (setup.kind == QLatin1String("cable") || setup.kind == QLatin1String("both"))
        plugged.append(plugMouse(MouseFirmware::Flavour::Cable));
    if (setup.kind == QLatin1String("dongle") || setup.kind == QLatin1String("both"))
        plugged.append(plugMouse(MouseFirmware::Flavour::Dongle));
    for (VirtualHidDevice *device : plugged) {
        device->silent = setup.silent;
        device->muteWrites = setup.muteWrites;
        device->failChangingWrites = setup.failWrites;
        device->latencyMs = setup.latencyMs;
        // firmware() is not null here, since both devices come from plugMouse with a new
        // MouseFirmware each.
        device->firmware()->corruptMacroAt = setup.corruptMacroAt;
    }
}

// The list holds QPointers, which turn null if a device is deleted elsewhere; those entries are
// skipped.
QList<VirtualHidDevice *> VirtualHid::present() const {
    QList<VirtualHidDevice *> list;
    for (const auto &d : m_devices)
        if (d)
            list.append(d);
    return list;
}

Result<QList<PlatformHidDevice *>> VirtualHid::grantedDevices() {
    if (failListing)
        return Failure{QStringLiteral("listing failed (injected)")};
    QList<PlatformHidDevice *> list;
    for (auto *d : present())
        if (d->info().canOpen)
            list.append(d);
    return list;
}

// Unlike grantedDevices, this includes devices with canOpen false and ignores failListing.
QList<PlatformHidDevice *> VirtualHid::allDevices() {
    QList<PlatformHidDevice *> list;
    for (auto *d : present())
        list.append(d);
    return list;
}

} // namespace kv20
