#include "device/platform/LinuxHid.h"

#include "device/platform/DeviceLog.h"
#include "device/platform/LinuxHidDevice.h"
#include "device/platform/ReportDescriptor.h"

#include <QFile>

#include <hidapi/hidapi.h>
#include <libudev.h>

namespace kv20 {

namespace {

QString udevProperty(udev_device *device, const char *name) {
    const char *value = udev_device_get_property_value(device, name);
    return value ? QString::fromUtf8(value) : QString();
}

// HID_ID is "bus:vendor:product" in hexadecimal, for example "0003:0000A8A4:00000001".
void parseHidId(const QString &hidId, PlatformDeviceInfo &info) {
    const QStringList parts = hidId.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return;
    bool okVendor = false, okProduct = false;
    const uint vendor = parts[1].toUInt(&okVendor, 16);
    const uint product = parts[2].toUInt(&okProduct, 16);
    if (okVendor)
        info.vendorId = int(vendor & 0xFFFF);
    if (okProduct)
        info.productId = int(product & 0xFFFF);
}

} // namespace

LinuxHid::LinuxHid(QObject *parent) : PlatformHid(parent) {
    hid_init();
    m_udev = udev_new();
}

LinuxHid::~LinuxHid() {
    m_notifier.reset();
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    qDeleteAll(m_devices);
    if (m_udev)
        udev_unref(m_udev);
}

LinuxHidDevice *LinuxHid::deviceFor(udev_device *hidraw) {
    const char *node = udev_device_get_devnode(hidraw);
    udev_device *hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    if (!node || !hid)
        return nullptr;
    const QString instance = QString::fromUtf8(udev_device_get_sysname(hid));
    const QString syspath = QString::fromUtf8(udev_device_get_syspath(hidraw));
    if (auto existing = m_devices.value(syspath)) {
        existing->refreshAccess();
        return existing;
    }

    PlatformDeviceInfo info;
    info.path = QString::fromUtf8(node);
    parseHidId(udevProperty(hid, "HID_ID"), info);
    // Like hidapi: the USB product string when the device sits on USB, else the HID name.
    QString name;
    if (udev_device *usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device"))
        if (const char *product = udev_device_get_sysattr_value(usb, "product"))
            name = QString::fromUtf8(product);
    if (name.isEmpty())
        name = udevProperty(hid, "HID_NAME");
    if (!name.isEmpty())
        info.productName = name;

    bool stripReportId = false;
    QFile descriptor(QString::fromUtf8(udev_device_get_syspath(hid)) + QStringLiteral("/report_descriptor"));
    if (descriptor.open(QIODevice::ReadOnly)) {
        const auto summary = parseReportDescriptor(descriptor.readAll());
        info.collections = summary.collections;
        stripReportId = summary.usesReportIds;
    }
    auto *device = new LinuxHidDevice(info, stripReportId, instance, this);
    m_devices.insert(syspath, device);
    return device;
}

Result<QList<LinuxHidDevice *>> LinuxHid::enumerate() {
    if (!m_udev)
        return Failure{QStringLiteral("libudev is not available")};
    udev_enumerate *enumerate = udev_enumerate_new(m_udev);
    if (!enumerate)
        return Failure{QStringLiteral("cannot enumerate devices")};
    udev_enumerate_add_match_subsystem(enumerate, "hidraw");
    udev_enumerate_scan_devices(enumerate);
    QList<LinuxHidDevice *> found;
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
        udev_device *hidraw = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry));
        if (!hidraw)
            continue;
        if (auto *device = deviceFor(hidraw))
            found.append(device);
        udev_device_unref(hidraw);
    }
    udev_enumerate_unref(enumerate);
    // Devices that vanished while nobody listened are forgotten, so a replug is a new object.
    // With the monitor on, the remove event that is on its way does that.
    QList<LinuxHidDevice *> vanished;
    for (auto it = m_devices.begin(); it != m_devices.end();) {
        if (!it.value() || (!m_monitor && !found.contains(it.value().data()))) {
            if (it.value())
                vanished.append(it.value());
            it = m_devices.erase(it);
        } else {
            ++it;
        }
    }
    for (auto *device : vanished)
        retire(device);
    return found;
}

void LinuxHid::retire(LinuxHidDevice *device) {
    device->markRemoved();
    emit deviceDisconnected(device);
    // Its I/O thread and hidapi handle go with it; requests still under way complete first.
    device->deleteLater();
}

Result<QList<PlatformHidDevice *>> LinuxHid::grantedDevices() {
    auto all = enumerate();
    if (!all.ok())
        return Failure{all.error()};
    QList<PlatformHidDevice *> granted;
    for (auto *device : all.value())
        if (device->info().canOpen)
            granted.append(device);
    return granted;
}

QList<PlatformHidDevice *> LinuxHid::allDevices() {
    auto all = enumerate();
    QList<PlatformHidDevice *> list;
    if (all.ok())
        for (auto *device : all.value())
            list.append(device);
    return list;
}

void LinuxHid::subscribe() {
    if (m_monitor || !m_udev)
        return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor) {
        qCWarning(lcDevice) << "Cannot create the udev monitor; hot-plug is off";
        return;
    }
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr);
    udev_monitor_enable_receiving(m_monitor);
    m_notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &LinuxHid::onMonitorReadable);
}

void LinuxHid::onMonitorReadable() {
    udev_device *hidraw = udev_monitor_receive_device(m_monitor);
    if (!hidraw)
        return;
    const QString action = QString::fromUtf8(udev_device_get_action(hidraw));
    // By sysfs path, not by node: the kernel gives the node of a removed device to the next one,
    // which may already be listed when an event of the old one is handled.
    const QString syspath = QString::fromUtf8(udev_device_get_syspath(hidraw));
    if (action == QLatin1String("add")) {
        if (auto *device = deviceFor(hidraw))
            emit deviceConnected(device);
    } else if (action == QLatin1String("change")) {
        // udevd applied the rules again (udevadm trigger, after a rule that grants access was
        // installed). A node this user may open now is a device the program was just given.
        if (QPointer<LinuxHidDevice> known = m_devices.value(syspath)) {
            known->refreshAccess();
            if (known->becameOpenable())
                emit deviceConnected(known);
        } else if (auto *device = deviceFor(hidraw)) {
            emit deviceConnected(device);
        }
    } else if (action == QLatin1String("remove")) {
        if (QPointer<LinuxHidDevice> device = m_devices.take(syspath))
            retire(device);
    }
    udev_device_unref(hidraw);
}

} // namespace kv20
