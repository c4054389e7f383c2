#pragma once

#include "device/HidDevice.h"
#include "device/HidMonitor.h"
#include "device/HidRegistry.h"
#include "device/virtual/VirtualHid.h"
#include "protocol/CommandChannel.h"
#include "protocol/MouseApi.h"
#include "support/Await.h"
#include "support/Frames.h"

#include <QTest>

#include <memory>

namespace kv20::test {

// One healthy virtual mouse on cable, registered and ready. Tests change one thing on it.
// Construct it fresh in each test (init()); the destructor clears every process-wide table.
class VirtualMouseFixture {
public:
    explicit VirtualMouseFixture(MouseFirmware::Flavour flavour = MouseFirmware::Flavour::Cable);
    ~VirtualMouseFixture();

    VirtualHid hid;
    VirtualHidDevice *device = nullptr; // the plugged-in mouse
    HidDeviceEntry entry;               // its registry entry
    MouseFirmware &firmware() const { return *device->firmware(); }

    CommandChannel channel() const { return CommandChannel(entry.address); }
    std::unique_ptr<MouseApi> api() const { return std::make_unique<MouseApi>(channel()); }

    // The frames written so far as 65-byte frames (report id first).
    QList<QByteArray> frames() const;
    // Waits (processing events) until the device opened.
    void waitOpen() const;
};

} // namespace kv20::test
