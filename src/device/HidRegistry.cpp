/*
 * Decides which platform devices count as the supported mouse and gives each registered one an
 * address with a cached entry under it. devices() is the main path: it filters the granted
 * devices, turns to requestDevice and its chooser when none is found or a request is forced, then
 * registers what passes. Removal starts from the platform's disconnect signal, connected in
 * setPlatform, and leads to release, which drops the entry and tells the hooks.
 */
#include "device/HidRegistry.h"

#include "device/platform/UdevRule.h"

#include <QUuid>

#include <algorithm>

namespace kv20 {

std::optional<QString> normalizeProductName(const std::optional<QString> &name) {
    if (name && name->contains(QLatin1String("USB DONGLE")))
        return QStringLiteral("USB DONGLE");
    return name;
}

HidRegistry &HidRegistry::instance() {
    static HidRegistry registry;
    return registry;
}

void HidRegistry::setPlatform(PlatformHid *platform) {
    // Without this, a replaced platform would still trigger releases, and setting the same one
    // twice would run the hooks twice per removal.
    QObject::disconnect(m_removals);
    m_platform = platform;
    if (platform)
        m_removals = QObject::connect(platform, &PlatformHid::deviceDisconnected, platform,
                                      [](PlatformHidDevice *device) { HidRegistry::instance().release(device); });
}

void HidRegistry::release(PlatformHidDevice *device) {
    if (!device || device->boundAddress.isEmpty())
        return;
    const QString address = device->boundAddress;
    // The entry goes before the hooks run, so a hook that looks in the cache no longer finds the
    // address.
    m_cache.remove(address);
    for (const auto &hook : m_releaseHooks)
        hook(address);
}

void HidRegistry::reset() {
    m_cache.clear();
    setPlatform(nullptr);
    m_chooser = nullptr;
    m_userActionDepth = 0;
}

namespace {

// The shared vendor id passes for both mouse and keyboard; getDeviceType settles that by trying
// mouse first. Gamepads and joysticks are recognised by their standard usages alone.
bool vendorAdmits(const QString &type, int vendorId) {
    if (type == QLatin1String("mouse"))
        return vendorId == wire::kCableVendorId || vendorId == wire::kReceiverVendorId ||
               vendorId == wire::kSharedVendorId;
    if (type == QLatin1String("keyboard"))
        return vendorId == wire::kKeyboardVendorId || vendorId == wire::kSharedVendorId;
    return false;
}

bool standardMatch(const QString &type, const HidCollection &c) {
    if (c.usagePage == HidRegistry::GENERIC_DESKTOP) {
        if (type == QLatin1String("mouse"))
            return c.usage == HidRegistry::MOUSE;
        if (type == QLatin1String("keyboard"))
            return c.usage == HidRegistry::KEYBOARD;
        if (type == QLatin1String("gamepad"))
            return c.usage == HidRegistry::GAMEPAD;
        if (type == QLatin1String("joystick"))
            return c.usage == HidRegistry::JOYSTICK;
        return false;
    }
    if (type == QLatin1String("mouse"))
        return c.usagePage == HidRegistry::BUTTON;
    if (type == QLatin1String("keyboard"))
        return c.usagePage == HidRegistry::KEYBOARD_PAGE;
    return false;
}

} // namespace

QString HidRegistry::getDeviceType(const PlatformHidDevice *device) const {
    const auto &info = device->info();
    if (!info.collections) {
        qCWarning(lcDevice).noquote() << QStringLiteral("设备 ") + info.productName.value_or(QString()) +
                                             QStringLiteral(" 没有 collections 属性");
        return QStringLiteral("unknown");
    }
    const int vendorId = info.vendorId.value_or(-1);
    // The order decides for a device with several collections: one listing page 1 usage 6 before
    // page 1 usage 2 is still a mouse, because the whole list is tested for mouse before keyboard
    // comes up.
    for (const char *candidate : {"mouse", "keyboard", "gamepad", "joystick"}) {
        const QString type = QString::fromLatin1(candidate);
        const bool passes =
            std::any_of(info.collections->begin(), info.collections->end(), [&](const HidCollection &c) {
                return standardMatch(type, c) || (c.usagePage >= VENDOR_DEFINED_START && vendorAdmits(type, vendorId));
            });
        if (passes)
            return type;
    }
    return QStringLiteral("unknown");
}

bool HidRegistry::passesFilter(const PlatformHidDevice *device) const {
    if (getDeviceType(device) != QLatin1String("mouse"))
        return false;
    // The list is present here: without collections the type is "unknown" and the method has
    // already returned.
    const auto &collections = *device->info().collections;
    return std::any_of(collections.begin(), collections.end(), [](const HidCollection &c) {
        return c.usagePage == wire::kUsagePage && c.usage == wire::kUsage;
    });
}

HidDeviceEntry HidRegistry::registerDevice(PlatformHidDevice *device) {
    // An existing address is kept, so registering again replaces the entry under the same key
    // instead of adding a second one.
    if (device->boundAddress.isEmpty())
        device->boundAddress = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto &info = device->info();
    HidDeviceEntry entry;
    entry._device = device;
    entry.interface = 1;
    entry.vendorId = info.vendorId.value_or(-1);
    entry.productId = info.productId.value_or(-1);
    entry.address = device->boundAddress;
    entry.productName = normalizeProductName(info.productName);
    m_cache.insert(entry.address, entry);
    return entry;
}

QCoro::Task<Result<PlatformHidDevice *>> HidRegistry::requestDevice(QList<DeviceFilter> filters) {
    // Tested once, before the wait for the chooser, so the user action scope need not outlast that
    // wait.
    if (m_userActionDepth == 0 || !m_chooser)
        co_return Failure::refused(QStringLiteral("A device can only be requested in response to a user action"));
    auto chosen = co_await m_chooser(std::move(filters));
    if (!chosen.ok())
        co_return chosen.failure();
    QList<PlatformHidDevice *> devices = chosen.value();
    devices.removeAll(nullptr);
    for (auto *device : devices)
        registerDevice(device);
    // An empty choice is a success holding null, so callers must test the pointer as well as ok().
    if (devices.isEmpty())
        co_return static_cast<PlatformHidDevice *>(nullptr);
    // Lowest vendor id first, a missing one counting as -1; ties keep the chooser's order, so ids
    // 7, 3, 3 give the first 3.
    std::stable_sort(devices.begin(), devices.end(), [](PlatformHidDevice *a, PlatformHidDevice *b) {
        return a->info().vendorId.value_or(-1) < b->info().vendorId.value_or(-1);
    });
    co_return devices.first();
}

QList<PlatformHidDevice *> HidRegistry::filteredDevicesNow() const {
    if (!m_platform)
        return {};
    auto granted = m_platform->grantedDevices();
    // A failed query looks the same as no devices, which makes devices() turn to the chooser.
    if (!granted.ok())
        return {};
    QList<PlatformHidDevice *> result;
    for (auto *device : granted.value())
        if (device && passesFilter(device))
            result.append(device);
    return result;
}

QList<PlatformHidDevice *> HidRegistry::visibleDevices() const {
    if (!m_platform)
        return {};
    QList<PlatformHidDevice *> result;
    for (auto *device : m_platform->allDevices())
        if (device && passesFilter(device))
            result.append(device);
    return result;
}

QString HidRegistry::accessCommand() {
    return UdevRule::installCommand();
}

QString HidRegistry::accessHelper() {
    return UdevRule::installedHelper();
}

QCoro::Task<QList<PlatformHidDevice *>> HidRegistry::getFilteredDevices() {
    co_return filteredDevicesNow();
}

QCoro::Task<QList<HidDeviceEntry>> HidRegistry::devices(bool forceRequest, QList<DeviceFilter> filters) {
    QList<PlatformHidDevice *> list = filteredDevicesNow();
    if (list.isEmpty() || forceRequest) {
        auto requested = co_await requestDevice(std::move(filters));
        // A failed request gives an empty list even when it was forced and devices had already
        // been found.
        if (!requested.ok())
            co_return QList<HidDeviceEntry>{};
        // The granted list is read again instead of using the chosen device, so a choice that
        // fails the filter is not returned.
        list = filteredDevicesNow();
    }
    QList<HidDeviceEntry> entries;
    entries.reserve(list.size());
    for (auto *device : list)
        entries.append(registerDevice(device));
    co_return entries;
}

} // namespace kv20
