#pragma once

#include "device/platform/PlatformHidDevice.h"

#include <QHash>
#include <QPointer>
#include <QSocketNotifier>

#include <memory>

struct udev;
struct udev_device;
struct udev_monitor;

namespace kv20 {

class LinuxHidDevice;

// The host HID facility on Linux: hidraw nodes found through libudev, opened and exchanged with
// through hidapi's hidraw backend, hot-plug from a udev monitor. There are no per-device grants:
// the granted devices are the ones this user can open, read anew on every listing and on every
// udev "change" event. A device object is deleted once its removal was announced.
class LinuxHid : public PlatformHid {
    Q_OBJECT
public:
    explicit LinuxHid(QObject *parent = nullptr);
    ~LinuxHid() override;

    Result<QList<PlatformHidDevice *>> grantedDevices() override;
    QList<PlatformHidDevice *> allDevices() override;
    void subscribe() override;

private:
    Result<QList<LinuxHidDevice *>> enumerate();
    LinuxHidDevice *deviceFor(udev_device *hidraw);
    void retire(LinuxHidDevice *device);
    void onMonitorReadable();

    struct udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Present devices by the sysfs path of their hidraw node. It holds the kernel's HID instance
    // name, so it changes on every plug, while the node's name is reused.
    QHash<QString, QPointer<LinuxHidDevice>> m_devices;
};

} // namespace kv20
