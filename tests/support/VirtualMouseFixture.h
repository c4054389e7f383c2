#pragma once

#include "device/HidDevice.h"
#include "device/HidMonitor.h"
#include "device/HidRegistry.h"
#include "device/virtual/VirtualHid.h"
#include "protocol/CommandChannel.h"
#include "protocol/MouseApi.h"

#include <QCoroTask>
#include <QTest>

#include <memory>
#include <optional>

namespace kv20::test {

// One healthy virtual mouse on cable, registered and ready. Tests change one thing on it.
// Construct it fresh in each test (init()); the destructor clears every process-wide table.
class VirtualMouseFixture {
public:
    explicit VirtualMouseFixture(MouseFirmware::Flavour flavour = MouseFirmware::Flavour::Cable);
    ~VirtualMouseFixture();

    VirtualHid hid;
    VirtualHidDevice *device = nullptr;   // the plugged-in mouse
    HidDeviceEntry entry;                 // its registry entry
    MouseFirmware &firmware() const { return *device->firmware(); }

    CommandChannel channel() const { return CommandChannel(entry.address); }
    std::unique_ptr<MouseApi> api() const { return std::make_unique<MouseApi>(channel()); }

    // The frames written so far as 65-byte frames (report id first).
    QList<QByteArray> frames() const;
    // Waits (processing events) until the device opened.
    void waitOpen() const;
};

// Runs a task to completion in a local event loop. Works for results without a default
// constructor (Result<T>) too.
template <typename T>
T await(QCoro::Task<T> &&task) {
    std::optional<T> result;
    QCoro::waitFor([](QCoro::Task<T> t, std::optional<T> &out) -> QCoro::Task<> {
        out.emplace(co_await t);
    }(std::move(task), result));
    return std::move(*result);
}
inline void await(QCoro::Task<> &&task) { QCoro::waitFor(std::move(task)); }

// Bytes of a frame or payload from a list of values.
QByteArray bytes(std::initializer_list<int> values);
// A 64-byte payload with the given values at the given indices.
QByteArray payload(std::initializer_list<std::pair<int, int>> indexValue);

} // namespace kv20::test
