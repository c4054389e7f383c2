#pragma once

// What the tests of the detail page's tabs share: a device context connected to the virtual mouse
// the way the detail page connects its own, and what they ask the mouse and the store afterwards.

#include "context/DeviceContext.h"
#include "device/virtual/MouseFirmware.h"
#include "device/virtual/VirtualHidDevice.h"
#include "profiles/ProfileFile.h"
#include "storage/KeyValueStore.h"
#include "support/Await.h"
#include "ui/UiEnvironment.h"

#include <optional>

namespace kv20::test {

// Connects `context` to the mouse the context chooses, and reports whether it was synchronised.
inline bool connectContext(DeviceContext &context) {
    const auto connected = await(context.connectMouse(kVendorInterface, QString()));
    return connected.ok() && connected.value() && context.mouseConfigInfo().has_value();
}

// Returns once every command queued before now has reached the mouse: a query queued behind
// them is answered only after they are.
inline void drainQueue(DeviceContext &context) {
    if (context.connectedMouse())
        await(context.connectedMouse()->getConnectStatus());
}

// The writes that changed what the mouse holds (settings, keys, macros, resets).
inline int stateChangingWrites(const VirtualHidDevice *mouse) {
    int n = 0;
    for (const auto &w : mouse->written())
        if (MouseFirmware::changesState(w.reportId, w.data))
            ++n;
    return n;
}

// The stored profile list's text, as a fresh reader of the store file finds it.
inline QString storedProfilesText(UiEnvironment &env, const DeviceContext &context) {
    KeyValueStore reread(env.dir.filePath(QStringLiteral("store.json")));
    return reread.value(QStringLiteral("tv_mouse_profiles_") + context.profile()->productName()).value_or(QString());
}

// The selected profile as a fresh reader of the store file finds it.
inline std::optional<Profile> storedSelectedProfile(UiEnvironment &env, const DeviceContext &context) {
    const auto list = profileListFromJsonText(storedProfilesText(env, context));
    if (!list || context.profileIndex() >= list->size())
        return std::nullopt;
    return list->at(context.profileIndex());
}

} // namespace kv20::test
