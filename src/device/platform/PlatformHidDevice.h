#pragma once

#include "common/Result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kv20 {

struct HidCollection {
    int usagePage = 0;
    int usage = 0;
    bool operator==(const HidCollection &) const = default;
};

// What the host reports about one HID device. Any field may be missing on some hosts.
struct PlatformDeviceInfo {
    std::optional<int> vendorId;
    std::optional<int> productId;
    std::optional<QString> productName;
    std::optional<QList<HidCollection>> collections;
    QString path;        // the system's node for the device (hidraw path, or a virtual name)
    bool canOpen = true; // whether this user may open it
    QString accessError; // why not, when canOpen is false
};

// One HID device as the host offers it. The object is the device's identity: a device that is
// unplugged and plugged in again is a new object. Every signal is delivered on the thread that
// owns the object (the UI thread), in the order the events happened.
class PlatformHidDevice : public QObject {
    Q_OBJECT
public:
    using OpenCallback = std::function<void(Status)>;
    using WriteCallback = std::function<void(Status)>;
    using FeatureCallback = std::function<void(Result<QByteArray>)>;

    explicit PlatformHidDevice(PlatformDeviceInfo info, QObject *parent = nullptr)
        : QObject(parent), m_info(std::move(info)) {}

    const PlatformDeviceInfo &info() const { return m_info; }
    virtual bool isOpened() const = 0;

    // Each call completes exactly once, later, on the owner's thread.
    virtual void open(OpenCallback done) = 0;
    virtual void sendReport(quint8 reportId, QByteArray data, WriteCallback done) = 0;
    virtual void sendFeatureReport(quint8 reportId, QByteArray data, WriteCallback done) = 0;
    virtual void receiveFeatureReport(quint8 reportId, FeatureCallback done) = 0;

    // Registry bookkeeping: the address bound to this device object, empty until registered.
    QString boundAddress;
    // Set once the report-queue listener is installed, so that no report is queued twice.
    bool reportQueueInstalled = false;
    // The device's single notification-handler slot.
    std::function<void(const QByteArray &)> notificationHandler;

signals:
    // The payload of one input report, without the report id.
    void inputReport(const QByteArray &payload);

protected:
    PlatformDeviceInfo m_info;
};

// The host's HID facility.
class PlatformHid : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Devices the program may use now; a failure to list is an error result.
    virtual Result<QList<PlatformHidDevice *>> grantedDevices() = 0;
    // Every matching device the host can see, including those this user may not open.
    virtual QList<PlatformHidDevice *> allDevices() {
        auto granted = grantedDevices();
        return granted.ok() ? granted.value() : QList<PlatformHidDevice *>{};
    }
    // Starts delivering deviceConnected/deviceDisconnected.
    virtual void subscribe() = 0;

signals:
    // A device came, or one that was present became usable (this user may open it now).
    void deviceConnected(kv20::PlatformHidDevice *device);
    // The device is gone for good; the platform may delete the object once this was delivered.
    void deviceDisconnected(kv20::PlatformHidDevice *device);
};

} // namespace kv20
