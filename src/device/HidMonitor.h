#pragma once

#include "device/platform/PlatformHidDevice.h"

#include <QList>
#include <QString>

#include <functional>

namespace kv20 {

// Fans the host's connect and disconnect events out to the listeners while monitoring is on.
// The switch is process-wide: one page stopping the monitor silences every page's listeners.
class HidMonitor {
public:
    using Callback = std::function<void(PlatformHidDevice *)>;
    using ListenerId = int;

    static void startMonitoring();
    static void stopMonitoring();
    // event is "connect" or "remove". The returned id names this registration for off().
    static ListenerId on(const QString &event, Callback callback);
    static void off(const QString &event, ListenerId id);
    static void onConnect(PlatformHidDevice *device);
    static void onDisconnect(PlatformHidDevice *device);

    static bool shouldMonitor();
    static bool hasMonitored();
    // Clears listeners and the switch; for tests.
    static void reset();
};

} // namespace kv20
