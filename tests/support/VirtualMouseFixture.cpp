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

void VirtualMouseFixture::waitOpen() const { QTRY_VERIFY(device->isOpened()); }

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(char(quint8(v)));
    return b;
}

QByteArray payload(std::initializer_list<std::pair<int, int>> indexValue) {
    QByteArray p(64, '\0');
    for (const auto &[i, v] : indexValue)
        p[i] = char(quint8(v));
    return p;
}

} // namespace kv20::test
