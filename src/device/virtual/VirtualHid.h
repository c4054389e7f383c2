#pragma once

#include "device/platform/PlatformHidDevice.h"
#include "device/virtual/VirtualHidDevice.h"
#include "device/virtual/VirtualMouseSetup.h"

#include <QList>
#include <QPointer>

namespace kv20 {

// The host HID facility with virtual devices only.
class VirtualHid : public PlatformHid {
    Q_OBJECT
public:
    using PlatformHid::PlatformHid;

    // Plugs in a new virtual mouse; each call is a new device object with a new identity.
    VirtualHidDevice *plugMouse(MouseFirmware::Flavour flavour);
    VirtualHidDevice *plugMouse(std::shared_ptr<MouseFirmware> firmware);
    // Plugs in any device described by info, with no firmware behind it.
    VirtualHidDevice *plugDevice(PlatformDeviceInfo info);
    void unplug(VirtualHidDevice *device);

    // The devices kv20ctl --virtual and the window start with, with their faults: "cable",
    // "dongle" or "both", then any faults ("both,latency=50"; see VirtualMouseSetup). Nothing is
    // plugged in when the text is refused.
    Status plugPreset(const QString &preset);
    void plug(const VirtualMouseSetup &setup);

    Result<QList<PlatformHidDevice *>> grantedDevices() override;
    QList<PlatformHidDevice *> allDevices() override;
    void subscribe() override { m_subscribed = true; }
    bool subscribed() const { return m_subscribed; }

    bool failListing = false;
    QList<VirtualHidDevice *> present() const;

private:
    VirtualHidDevice *add(VirtualHidDevice *device);
    QList<QPointer<VirtualHidDevice>> m_devices;
    int m_nextPath = 0;
    bool m_subscribed = false;
};

} // namespace kv20
