/*
 * Puts a registered virtual mouse on freshly reset process-wide state for a test.
 */
#include "support/VirtualMouseFixture.h"

namespace kv20::test {

VirtualMouseFixture::VirtualMouseFixture(MouseFirmware::Flavour flavour) {
    HidRegistry::instance().reset();
    HidMonitor::reset();
    CommandChannel::resetAll();
    HidDevice::resetReportStates();
    HidRegistry::instance().setPlatform(&hid);
    device = hid.plugMouse(flavour);
    entry = HidRegistry::instance().registerDevice(device);
}

// This body runs before the members are destroyed, so the registry is reset while hid still
// exists.
VirtualMouseFixture::~VirtualMouseFixture() {
    CommandChannel::resetAll();
    HidDevice::resetReportStates();
    HidMonitor::reset();
    HidRegistry::instance().reset();
}

QList<QByteArray> VirtualMouseFixture::frames() const {
    QList<QByteArray> list;
    for (const auto &w : device->written())
        list.append(QByteArray(1, char(w.reportId)) + w.data);
    return list;
}

void VirtualMouseFixture::waitOpen() const {
    // On timeout the macro records a failure and returns from this function only.
    QTRY_VERIFY(device->isOpened());
}

} // namespace kv20::test
