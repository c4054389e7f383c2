#pragma once

#include "common/Result.h"
#include "device/platform/DeviceLog.h"
#include "device/Wire.h"
#include "device/platform/PlatformHidDevice.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace kv20 {

struct HidDeviceEntry {
    QPointer<PlatformHidDevice> _device;
    int interface = 1;
    int vendorId = -1;
    int productId = -1;
    QString address;
    std::optional<QString> productName;
};

struct DeviceFilter {
    int usagePage = 0;
    int usage = 0;
};

// The vendor interface the configurator speaks on.
inline const QList<DeviceFilter> kVendorInterface{{wire::kUsagePage, wire::kUsage}};

std::optional<QString> normalizeProductName(const std::optional<QString> &name);

class HidRegistry {
public:
    static constexpr int GENERIC_DESKTOP = 1;
    static constexpr int KEYBOARD_PAGE = 7;
    static constexpr int BUTTON = 9;
    static constexpr int VENDOR_DEFINED_START = 65280;
    static constexpr int MOUSE = 2;
    static constexpr int JOYSTICK = 4;
    static constexpr int GAMEPAD = 5;
    static constexpr int KEYBOARD = 6;

    // The chooser the UI supplies: shows the matching devices and returns the chosen ones, or a
    // failure when the user cancels.
    using Chooser = std::function<QCoro::Task<Result<QList<PlatformHidDevice *>>>(QList<DeviceFilter>)>;

    static HidRegistry &instance();

    // The host facility; the registry does not own it.
    void setPlatform(PlatformHid *platform);
    PlatformHid *platform() const { return m_platform; }
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }

    const QHash<QString, HidDeviceEntry> &hid_cache() const { return m_cache; }
    QString getDeviceType(const PlatformHidDevice *device) const;
    bool passesFilter(const PlatformHidDevice *device) const;

    QCoro::Task<Result<PlatformHidDevice *>> requestDevice(QList<DeviceFilter> filters = {});
    QCoro::Task<QList<PlatformHidDevice *>> getFilteredDevices();
    QCoro::Task<QList<HidDeviceEntry>> devices(bool forceRequest = false, QList<DeviceFilter> filters = {});

    // The synchronous core of getFilteredDevices, for callers outside a coroutine.
    QList<PlatformHidDevice *> filteredDevicesNow() const;
    // Every device with the vendor interface that the host can see, including those this user may
    // not open yet (their info says why); what the add-device chooser and kv20ctl list show.
    QList<PlatformHidDevice *> visibleDevices() const;
    // The command a user pastes into a terminal to let the logged-in user open the mouse.
    static QString accessCommand();
    // The installed helper that does the same with administrator rights; empty when there is none
    // that can be trusted.
    static QString accessHelper();
    HidDeviceEntry registerDevice(PlatformHidDevice *device);

    // An address is never given to another device: a replug is a new device object with a new
    // address. So once the platform reports a device gone, its entry goes, and so does whatever is
    // kept per address elsewhere (report buffers, command queues), which registers a hook here.
    using ReleaseHook = std::function<void(const QString &address)>;
    void addReleaseHook(ReleaseHook hook) { m_releaseHooks.append(std::move(hook)); }
    void release(PlatformHidDevice *device);

    // Marks the code that runs in direct response to a user action (a click); the chooser may be
    // shown only inside such a scope.
    class UserAction {
    public:
        UserAction() { ++HidRegistry::instance().m_userActionDepth; }
        ~UserAction() { --HidRegistry::instance().m_userActionDepth; }
        UserAction(const UserAction &) = delete;
        UserAction &operator=(const UserAction &) = delete;
    };

    // Forgets every entry and the platform (the release hooks stay); for tests.
    void reset();

private:
    HidRegistry() = default;
    PlatformHid *m_platform = nullptr;
    QMetaObject::Connection m_removals;
    QList<ReleaseHook> m_releaseHooks;
    Chooser m_chooser;
    QHash<QString, HidDeviceEntry> m_cache;
    int m_userActionDepth = 0;
};

} // namespace kv20
