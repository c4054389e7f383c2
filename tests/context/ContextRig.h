#pragma once

// What the device context's tests share: a context on a store of its own in a temporary directory,
// speaking English, what a fresh reader of that store finds, and its connection to the virtual
// mouse the test plugged.

#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "storage/KeyValueStore.h"
#include "support/Await.h"

#include <QTemporaryDir>

#include <optional>

namespace kv20::test {

struct ContextRig {
    // The cable mouse's entries in the store.
    static inline const QString kStoredProfiles = QStringLiteral("tv_mouse_profiles_Gaming Mouse KV20");
    static inline const QString kStoredMacros = QStringLiteral("macro_Gaming Mouse KV20");

    QTemporaryDir dir;
    KeyValueStore store{dir.filePath(QStringLiteral("store.json"))};
    LanguageService language{&store};
    DeviceContext context{nullptr, &store, &language};

    DeviceContext *operator->() { return &context; }

    // What a fresh reader of the store file finds: proves the value reached the disk.
    std::optional<QString> stored(const QString &key) const {
        return KeyValueStore(dir.filePath(QStringLiteral("store.json"))).value(key);
    }
    std::optional<ProfileList> storedProfiles() const {
        const auto text = stored(kStoredProfiles);
        return text ? profileListFromJsonText(*text) : std::nullopt;
    }
    std::optional<MacroList> storedMacros() const {
        const auto text = stored(kStoredMacros);
        return text ? macroListFromJsonText(*text) : std::nullopt;
    }
    // The buttons of the selected profile as stored.
    QList<MouseKey> selectedProfileKeys() const {
        const auto profiles = storedProfiles();
        if (!profiles || context.profileIndex() >= profiles->size())
            return {};
        return profiles->at(context.profileIndex()).mouseKeys;
    }
};

// Connects the rig's context to the mouse it chooses (of `productName` when given), and reports
// whether it connected.
inline bool connectMouse(ContextRig &c, const QString &productName = {}) {
    const auto connected = await(c->connectMouse(kVendorInterface, productName));
    if (!connected.ok())
        qWarning("connectMouse failed: %s", qPrintable(connected.error()));
    return connected.ok() && connected.value();
}

} // namespace kv20::test
