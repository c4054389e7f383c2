/*
 * Finds and connects a mouse, merges what it reports with the product's definition, and publishes
 * the result through setters that emit signals. connectMouse chooses a HID entry and applies the
 * definition; initAllMouseData then selects the profile and macros for the product and reads
 * battery, keys and settings, and only after that are listeners installed. Key and settings
 * changes go out through writeThrough, while creating, renaming, importing and exporting profiles
 * works on the ProfileStore alone. Coroutines that wait for the mouse hold a QPointer to the
 * context and test it before touching members again, since either object may be gone when they
 * resume.
 */
#include "context/DeviceContext.h"

#include "device/Wire.h"
#include "i18n/LanguageService.h"
#include "profiles/ProfileCheck.h"
#include "profiles/ProfileNames.h"
#include "protocol/KeyTables.h"
#include "protocol/MouseRules.h"
#include "storage/KeyValueStore.h"

#include <QJsonDocument>
#include <QUndoStack>

#include <algorithm>

Q_LOGGING_CATEGORY(lcContext, "kv20.context")

namespace kv20 {

namespace {
// Emits only on a real difference, so setting the same value again from a slot ends there instead
// of looping. The member is written before the signal, so a slot that calls the getter reads the
// new value.
template <typename T, typename Signal> void assign(DeviceContext *self, T &member, const T &value, Signal signal) {
    if (member == value)
        return;
    member = value;
    emit(self->*signal)();
}

// As assign, for a record: then says what of it changed.
template <typename T, typename Signal>
void announce(DeviceContext *self, T &member, const T &value, Signal signal,
              ContextChange (*difference)(const T &, const T &)) {
    if (member == value)
        return;
    // Taken while `member` still holds the old record; after the assignment both sides would be
    // equal and the difference empty. Being a local, it also stays right when a slot of the first
    // signal sets the record again.
    const ContextChange change = difference(member, value);
    member = value;
    emit(self->*signal)();
    emit self->changed(change);
}

// Stands in until applyDefinition publishes the product's own DPI data. importProfile checks files
// against whatever is published, so before a connect it uses this fallback range.
QJsonObject initialDpiInfo() {
    constexpr MouseRules::Range range = MouseRules::kFallbackDpiRange;
    return QJsonObject{{QStringLiteral("min"), range.low},
                       {QStringLiteral("max"), range.high},
                       {QStringLiteral("defaultCount"), MouseRules::kMaxDpiLevels},
                       {QStringLiteral("defaultSelected"), 2},
                       {QStringLiteral("sliderMarks"), QJsonArray{range.low, 400, 600, 800, 1000, range.high}}};
}

// Lets functions that are not coroutines themselves return a failure as a task. The message is
// taken by value because a coroutine's frame keeps its own copy of value parameters only.
QCoro::Task<Status> failed(QString message) {
    co_return Failure{std::move(message)};
}

// `keys` with every entry whose index is `position` replaced by `entry`.
QList<MouseKey> replaced(QList<MouseKey> keys, int position, const MouseKey &entry) {
    // Matches the entry's own `index` field, not its place in the list: all entries with that
    // index change, and with no match the list comes back as it was. Callers fetch the entry by
    // list place, so they rely on the two agreeing. `keys` is a copy, which leaves the published
    // list untouched for the later comparison in announce.
    for (auto &k : keys)
        if (k.index == position)
            k = entry;
    return keys;
}
} // namespace

// A null store or language falls back to the shared instance. Members are initialised in
// declaration order, so m_store must stay declared above m_profile and m_macro, which receive it.
DeviceContext::DeviceContext(QObject *parent, KeyValueStore *store, LanguageService *language)
    : QObject(parent), m_store(store ? store : &KeyValueStore::instance()),
      m_language(language ? language : &LanguageService::instance()), m_mouseDPIInfo(initialDpiInfo()),
      m_profile(new ProfileStore(m_store, this)), m_macro(new MacroStore(m_store, this)),
      m_undoStack(new QUndoStack(this)) {
    // The selected profile stays the active one, also when another process switched or deleted
    // profiles of this product.
    connect(m_profile, &ProfileStore::profilesChanged, this, [this] {
        // The first active profile wins; when none is marked active the selection stays where it
        // is. setProfileIndex emits nothing if the position has not moved.
        const ProfileList &list = m_profile->profiles();
        for (int i = 0; i < list.size(); ++i)
            if (list[i].active)
                return setProfileIndex(i);
    });
}

QString DeviceContext::t(const QString &key) const {
    return m_language->t(key);
}

void DeviceContext::setDeviceStatus(bool v) {
    assign(this, m_deviceStatus, v, &DeviceContext::deviceStatusChanged);
}
void DeviceContext::setDeviceName(const QString &v) {
    assign(this, m_deviceName, v, &DeviceContext::deviceNameChanged);
}
void DeviceContext::setDeviceId(const QString &v) {
    assign(this, m_deviceId, v, &DeviceContext::deviceIdChanged);
}
void DeviceContext::setDeviceVersion(const QString &v) {
    assign(this, m_deviceVersion, v, &DeviceContext::deviceVersionChanged);
}
void DeviceContext::setDongleVersion(const QString &v) {
    assign(this, m_dongleVersion, v, &DeviceContext::dongleVersionChanged);
}
void DeviceContext::setCurrentTab(const QString &v) {
    assign(this, m_currentTab, v, &DeviceContext::currentTabChanged);
}
void DeviceContext::setSelKeyIndex(int v) {
    assign(this, m_selKeyIndex, v, &DeviceContext::selKeyIndexChanged);
}
// Moves the selection only: neither the store's active mark nor the mouse changes here. Key and
// settings updates are stored into the profile at this position, so it must be right before they
// run.
void DeviceContext::setProfileIndex(int v) {
    assign(this, m_profileIndex, v, &DeviceContext::profileIndexChanged);
}
void DeviceContext::setMacroProfiles(const QJsonValue &v) {
    assign(this, m_macroProfiles, v, &DeviceContext::macroProfilesChanged);
}
// Goes through announce, so changed() follows with the buttons that differ.
void DeviceContext::setMouseKeys(const QList<MouseKey> &v) {
    announce(this, m_mouseKeys, v, &DeviceContext::mouseKeysChanged, &ContextChange::keys);
}
void DeviceContext::setMouseLayout(const QJsonArray &v) {
    assign(this, m_mouseLayout, v, &DeviceContext::mouseLayoutChanged);
}
void DeviceContext::setMouseConfigInfo(const std::optional<MouseConfig> &v) {
    announce(this, m_mouseConfigInfo, v, &DeviceContext::mouseConfigInfoChanged, &ContextChange::settings);
}
void DeviceContext::setMouseDPIInfo(const QJsonObject &v) {
    assign(this, m_mouseDPIInfo, v, &DeviceContext::mouseDPIInfoChanged);
}
void DeviceContext::setMouseDPIGroups(const QJsonArray &v) {
    assign(this, m_mouseDPIGroups, v, &DeviceContext::mouseDPIGroupsChanged);
}
void DeviceContext::setDpiSyncData(bool v) {
    // Always announced: the DPI page reloads on every raise, even when the flag was already set.
    m_dpiSyncData = v;
    emit dpiSyncDataChanged();
}
void DeviceContext::setMouseDpi(int v) {
    assign(this, m_mouseDpi, v, &DeviceContext::mouseDpiChanged);
}
void DeviceContext::setMouseReportRate(int v) {
    assign(this, m_mouseReportRate, v, &DeviceContext::mouseReportRateChanged);
}
void DeviceContext::setMouseLight(int v) {
    assign(this, m_mouseLight, v, &DeviceContext::mouseLightChanged);
}
void DeviceContext::setHasMacroType4(bool v) {
    assign(this, m_hasMacroType4, v, &DeviceContext::hasMacroType4Changed);
}
void DeviceContext::setBattery(int v) {
    assign(this, m_battery, v, &DeviceContext::batteryChanged);
}
void DeviceContext::setChargeFlag(int v) {
    assign(this, m_chargeFlag, v, &DeviceContext::chargeFlagChanged);
}
void DeviceContext::setMouseStatus(int v) {
    assign(this, m_mouseStatus, v, &DeviceContext::mouseStatusChanged);
}
void DeviceContext::setConnectMode(const QString &v) {
    assign(this, m_connectMode, v, &DeviceContext::connectModeChanged);
}

// Written out rather than passed to assign, whose single type T cannot be both the member's
// QPointer and a raw pointer.
void DeviceContext::setConnectedMouse(MouseApi *api) {
    if (m_connectedMouse == api)
        return;
    m_connectedMouse = api;
    emit connectedMouseChanged();
}

// Compares part by part as numbers, so "2.10.0" is above "2.9.0" (10 > 9), where a text comparison
// would say the opposite. Returns -1, 0 or 1 from the first pair that differs. Parts that are not
// numbers or have no counterpart decide nothing: "2" against "2.0.0" gives 0.
int DeviceContext::compareVersions(const QString &a, const QString &b) {
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    for (int i = 0; i < pa.size(); ++i) {
        if (i >= pb.size())
            continue;
        bool okA = false, okB = false;
        const qlonglong x = pa[i].toLongLong(&okA);
        const qlonglong y = pb[i].toLongLong(&okB);
        if (!okA || !okB)
            continue;
        if (x < y)
            return -1;
        if (x > y)
            return 1;
    }
    return 0;
}

// Without a definition nothing is published and the earlier state stays.
Status DeviceContext::applyDefinition(const std::optional<DefaultConfig> &d) {
    if (!d)
        return Failure{QStringLiteral("the device definition could not be loaded")};
    setMouseLayout(d->keysLayout);
    // Set before the keys are published, so a slot on mouseKeysChanged already finds the matching
    // definition and layout.
    m_mouseConfig = d;
    emit mouseConfigChanged();
    // These are the factory functions. initAllMouseData replaces them with the merged list once
    // the mouse has reported its keys; if it does not report them, they remain on show.
    setMouseKeys(d->keys);
    setMouseDPIInfo(d->dpiConfig);
    setMouseDPIGroups(d->dpi);
    if (m_pollingRates != d->pollingRates) {
        m_pollingRates = d->pollingRates;
        emit pollingRatesChanged();
    }
    return success();
}

// Pairs the two lists by place, and the result has exactly the length of `defaults`. With six
// defaults and four device entries, places 4 and 5 keep their defaults; device entries beyond the
// sixth would be ignored.
QList<MouseKey> DeviceContext::mergeKeys(const QList<MouseKey> &defaults, const QList<MouseKey> &deviceKeys,
                                         const MacroList &macros) const {
    QList<MouseKey> merged;
    for (int i = 0; i < defaults.size(); ++i) {
        MouseKey entry = defaults[i];
        if (i < deviceKeys.size()) {
            const MouseKey &k = deviceKeys[i];
            // An entry of type kNone or kErased carries no function to show, so the default's name
            // and action stand. Otherwise only those two are taken over; the remaining fields,
            // such as the index, stay the definition's.
            if (k.action.type != wire::keyType::kNone && k.action.type != wire::keyType::kErased) {
                entry.keyName = keyName(k.action, macros);
                entry.action = k.action;
            }
        }
        merged.append(entry);
    }
    return merged;
}

QString DeviceContext::keyName(const KeyAction &action) const {
    return keyName(action, m_macro->macroList());
}

QString DeviceContext::keyName(const KeyAction &action, const MacroList &macros) const {
    // code1 is the macro's place in the list. With three macros, 0 to 2 give the macro's own name,
    // while 3 falls through to the key tables' name instead of reading past the end.
    if (action.isMacro() && action.code1 >= 0 && action.code1 < macros.size())
        return macros[action.code1].name;
    const TranslateFn translate = [this](const QString &key) { return m_language->t(key); };
    return keyActionName(systemNamesList(translate), action, translate);
}

// Gives false when no device was chosen or the context went away during a wait, a Failure when the
// definition or the synchronisation failed, and true once the mouse is in step. Parameters are
// taken by value because they must outlive the waits.
QCoro::Task<Result<bool>> DeviceContext::connectMouse(QList<DeviceFilter> filters, QString productName) {
    QPointer<DeviceContext> self(this);
    auto entries = co_await HidRegistry::instance().devices(false, filters);
    if (!self)
        co_return false;
    std::optional<HidDeviceEntry> chosen;
    if (entries.size() > 1) {
        // Orders by vendor id; being stable, the sort keeps the registry's order within one
        // vendor. Without a product name the first entry, with the lowest vendor id, is taken.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const HidDeviceEntry &a, const HidDeviceEntry &b) { return a.vendorId < b.vendorId; });
        if (productName.isEmpty()) {
            chosen = entries.first();
        } else {
            // Among several devices a given name must match exactly. If none does, `chosen` stays
            // empty and the connect ends with false.
            for (const auto &e : entries)
                if (e.productName.value_or(QString()) == productName) {
                    chosen = e;
                    break;
                }
        }
    } else if (entries.size() == 1) {
        // A single device is taken without comparing its name to `productName`.
        chosen = entries.first();
    }
    if (!chosen) {
        qCWarning(lcContext).noquote() << "connectedMouse undefined, not find device!";
        co_return false;
    }

    auto *api = new MouseApi(CommandChannel(chosen->address), this);
    QPointer<MouseApi> apiGuard(api);
    const int status = co_await api->getConnectStatus();
    if (!self)
        co_return false;
    setMouseStatus(status);
    setDeviceStatus(true);
    setConnectedMouse(api);

    auto defaults = co_await api->loadDefaultConfig();
    if (!self)
        co_return false;
    // Applied before the synchronisation, so the pages have layout, DPI data and factory keys
    // while the mouse is still being read.
    Status applied = applyDefinition(defaults);
    if (!applied.ok())
        co_return Failure{applied.error()};
    Status synced = co_await initAllMouseData(apiGuard);
    if (!self)
        co_return false;
    if (!synced.ok())
        co_return Failure{synced.error()};
    // Needed even after a successful synchronisation: initAllMouseData raises it only for a usable
    // settings record, and this makes the DPI page reload in the other case too.
    setDpiSyncData(true);
    // Installed only now, because a notification handled during the synchronisation could be
    // overwritten by an older answer, or stored before the profile position was set.
    if (apiGuard)
        installListeners(api);
    // An upload of the macros that an unplug cut off is done again now that the mouse is back.
    co_await resumeMacroUpload();
    if (!self)
        co_return false;
    // The status of the resumed macro upload is not looked at, so an upload that fails again does
    // not fail the connect.
    co_return true;
}

// The callbacks belong to the MouseApi, so they capture a QPointer and do nothing once the context
// is gone.
void DeviceContext::installListeners(MouseApi *api) {
    QPointer<DeviceContext> self(this);
    for (const char *name : {"statu", "mouse_light"}) {
        api->addListener(QLatin1String(name), [self](const Notification &n) {
            if (self)
                self->followMouse(n);
        });
    }
    api->addListener(QStringLiteral("battery"), [self](const Notification &n) {
        if (!self)
            return;
        // Both fields are optional and taken separately, so a notification with only one of them
        // leaves the other value as it was.
        if (n.battery)
            self->setBattery(*n.battery);
        if (n.charge_flag)
            self->setChargeFlag(*n.charge_flag);
    });
    api->addListener(QStringLiteral("mouse_status"), [self](const Notification &n) {
        if (!self)
            return;
        qCDebug(lcContext).noquote() << "mouse_status" << n.describe();
        if (n.mouse_status)
            self->setMouseStatus(*n.mouse_status);
    });
}

// Keys, settings and names stay published. With the pointer cleared, writeKeys and
// updateMouseConfigData fail with "no device" from here on.
void DeviceContext::disconnectMouse() {
    setDeviceStatus(false);
    setConnectedMouse(nullptr);
}

// Reads local storage first, then asks the mouse one question at a time. After each wait both
// pointers are tested, as an unplug or a closed page can remove either object in between.
QCoro::Task<Status> DeviceContext::initAllMouseData(QPointer<MouseApi> api) {
    QPointer<DeviceContext> self(this);
    if (!api)
        co_return Failure{QStringLiteral("no device")};
    // Both an array and an object are accepted; text that does not parse as either leaves the
    // current value in place.
    if (const auto stored = m_store->value(QStringLiteral("mouse_macro"))) {
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
        if (doc.isArray())
            setMacroProfiles(doc.array());
        else if (doc.isObject())
            setMacroProfiles(doc.object());
    }
    // The product name is the key under which profiles and macros are opened, so it has to be
    // known before both.
    const QString name = api->productName;
    setDeviceId(name);
    m_profile->initProfiles(name, Profile::builtIn());
    // Must follow initProfiles, which provides the list, and precede the updates below: they store
    // the mouse's keys and settings into the profile at m_profileIndex.
    setProfileIndex(m_profile->activePosition());
    const MacroList macros = m_macro->initMacro(name);
    setDeviceName(name);
    setConnectMode(api->getConnectMode());

    const VersionInfo version = co_await api->getVersionInfo();
    if (!self || !api)
        co_return Failure{QStringLiteral("the connection went away")};
    setDeviceVersion(version.version);
    setDongleVersion(version.version);

    const auto battery = co_await api->getBatteryInfo();
    if (!self || !api)
        co_return Failure{QStringLiteral("the connection went away")};
    // A value of 0 or less counts as no reading, and the charge flag that came with it is dropped
    // as well.
    if (battery && battery->battery_value > 0) {
        setBattery(battery->battery_value);
        setChargeFlag(battery->charge_flag);
    }
    // "1.9.9" compares as -1 and gives false; "2.0.0" compares as 0 and gives true.
    setHasMacroType4(compareVersions(version.version, QStringLiteral("2.0.0")) >= 0);

    const auto defaults = co_await api->loadDefaultConfig();
    if (!self || !api)
        co_return Failure{QStringLiteral("the connection went away")};
    const auto deviceKeys = co_await api->getMouseKeys();
    if (!self || !api)
        co_return Failure{QStringLiteral("the connection went away")};
    // The merge needs both sides. If either is absent, the published list and the stored profile
    // are left alone.
    if (deviceKeys && defaults) {
        const QList<MouseKey> merged = mergeKeys(defaults->keys, *deviceKeys, macros);
        // Kept apart from the published list, which later changes overwrite before the mouse
        // confirms them. This is what can be shown again when a write is refused and the mouse
        // does not say what it holds.
        m_heldKeys = merged;
        setMouseKeys(merged);
        m_profile->updateMouseKeys(m_profileIndex, merged);
    }

    const auto config = co_await api->getMouseConfigInfo();
    // Only the context is tested here, as `api` is not used any more.
    if (!self)
        co_return Failure{QStringLiteral("the connection went away")};
    // The first DPI value serves as a plausibility test for the whole record: 1 and 64999 pass, 0
    // and 65000 do not. A record that fails is neither published nor stored, so it cannot replace
    // good settings in the profile.
    if (config && config->dpi1_value && *config->dpi1_value > 0 && *config->dpi1_value < 65000) {
        setDpiSyncData(true);
        // This is the selected level's index, not a DPI figure.
        setMouseDpi(config->dpi_index.value_or(0));
        setMouseReportRate(config->report_rate.value_or(0));
        setMouseLight(config->light_mode.value_or(0));
        m_heldConfig = config;
        setMouseConfigInfo(config);
        m_profile->updateMouseConfig(m_profileIndex, *config);
    }
    // Also reached when keys or settings were not usable; those steps were then skipped.
    co_return success();
}

QCoro::Task<Status> DeviceContext::resetSingleKey(QPointer<MouseApi> api, int index) {
    QPointer<DeviceContext> self(this);
    if (!api)
        co_return Failure{QStringLiteral("no device")};
    const auto defaults = co_await api->loadDefaultConfig();
    if (!self || !api)
        co_return Failure{QStringLiteral("the connection went away")};
    // Both lists are checked, since the definition and the published keys can differ in length and
    // the latter may have changed during the wait.
    if (!defaults || index < 0 || index >= defaults->keys.size() || index >= m_mouseKeys.size())
        co_return Failure{QStringLiteral("the default of button %1 is not known").arg(index)};
    // Starting from the published entry and replacing only name and action keeps its other fields.
    MouseKey entry = m_mouseKeys[index];
    const MouseKey &d = defaults->keys[index];
    entry.keyName = d.keyName;
    entry.action = d.action;
    co_return co_await writeThrough(api, replaced(m_mouseKeys, index, entry));
}

// Parsing decides whether the profile may be imported, and addProfile then puts it into the list.
// Any outcome other than Imported returns before the store is touched, with `saved` false.
DeviceContext::ProfileImport DeviceContext::importProfile(const QByteArray &content) {
    ProfileImport imported{ProfileFile::parseImport(content, m_deviceName, m_profile->profiles(),
                                                    ProfileCheck::forDpiConfig(m_mouseDPIInfo)),
                           false};
    if (imported.result.outcome != ProfileFile::ImportOutcome::Imported)
        return imported;
    QString added;
    // Two separate answers: the return value tells whether the list was saved, and `added` stays
    // empty when the profile was not added at all.
    imported.saved = m_profile->addProfile(imported.result.profile, &added);
    if (!added.isEmpty()) {
        // Reports the name the store really gave the profile, which may differ from the one in the
        // file.
        imported.result.profile.name = added;
        return imported;
    }
    // Another process filled the list since it was read: refused as a full list is.
    imported.result = ProfileFile::parseImport(content, m_deviceName, m_profile->profiles(),
                                               ProfileCheck::forDpiConfig(m_mouseDPIInfo));
    imported.saved = false;
    return imported;
}

// A full list is reported before the name is examined. An empty text from createError means the
// name is acceptable.
std::optional<Failure> DeviceContext::createRefusal(const QString &name) const {
    const ProfileList &list = m_profile->profiles();
    if (list.size() >= ProfileNames::kMaxProfiles)
        return Failure::refused(t(QStringLiteral("maxLimit")));
    if (const QString error = ProfileNames::createError(name, list, *m_language); !error.isEmpty())
        return Failure::refused(error);
    return std::nullopt;
}

std::optional<Failure> DeviceContext::renameRefusal(int position, const QString &name) const {
    const ProfileList &list = m_profile->profiles();
    // With three profiles, positions 1 and 2 can be renamed; 0 and 3 are refused.
    if (position <= 0 || position >= list.size())
        return Failure::refused(t(QStringLiteral("noAllowRename")));
    if (const QString error = ProfileNames::renameError(name, position, list, *m_language); !error.isEmpty())
        return Failure::refused(error);
    return std::nullopt;
}

Status DeviceContext::createProfile(const QString &name) {
    if (const auto refusal = createRefusal(name))
        return *refusal;
    // The copy is made from the profile at the selected position, not from the published state.
    if (!m_profile->createProfile(name, m_profileIndex))
        return Failure{t(QStringLiteral("saveFail"))};
    return success();
}

Status DeviceContext::renameProfile(int position, const QString &name) {
    if (const auto refusal = renameRefusal(position, name))
        return *refusal;
    if (!m_profile->renameProfile(position, name))
        return Failure{t(QStringLiteral("saveFail"))};
    return success();
}

bool DeviceContext::normaliseProfileNames() {
    return m_profile->normaliseNames();
}

std::optional<DeviceContext::ProfileExport> DeviceContext::exportProfile(int position) const {
    const ProfileList &list = m_profile->profiles();
    // Position 0 is accepted here, unlike in renameProfile: the built-in profile can be exported.
    if (position < 0 || position >= list.size())
        return std::nullopt;
    return ProfileExport{ProfileFile::exportText(m_deviceName, list[position]),
                         ProfileFile::exportFileName(ProfileNames::displayName(list[position].name, *m_language))};
}

QCoro::Task<Status> DeviceContext::writeKeys(QList<MouseKey> keys) {
    if (!m_connectedMouse)
        return failed(QStringLiteral("no device"));
    return writeThrough(m_connectedMouse, std::move(keys));
}

QCoro::Task<Status> DeviceContext::updateMouseConfigData(MouseConfig config) {
    // Tested before anything is published or stored, whereas assignKey works without a mouse.
    if (!m_connectedMouse) {
        qCWarning(lcContext).noquote() << "connectedMouse is null, updateMouseConfigData skipped.";
        return failed(QStringLiteral("no device"));
    }
    return writeThrough(m_connectedMouse, std::move(config));
}

std::optional<KeyAssignment::Refusal> DeviceContext::assignmentRefusal(int position) {
    // The left button always stays the left button: a mouse without one cannot be used to undo it.
    if (position == 0)
        return KeyAssignment::Refusal{QStringLiteral("leftBtnNoChange")};
    return std::nullopt;
}

// The refusal comes back at once in the variant, so a page can show it without waiting. A position
// outside the list is an ordinary failed task instead.
std::variant<KeyAssignment::Refusal, QCoro::Task<Status>> DeviceContext::assignKey(int position,
                                                                                   KeyAssignment function) {
    // Comes before the range test, so position 0 is refused even while the key list is empty.
    if (const auto refusal = assignmentRefusal(position))
        return *refusal;
    if (position < 0 || position >= m_mouseKeys.size())
        return failed(QStringLiteral("this mouse has no button %1").arg(position));
    MouseKey entry = m_mouseKeys[position];
    entry.keyName = function.keyName;
    entry.action = function.action;
    // The pointer may be null here: the change is then still published and stored into the
    // selected profile, and nothing is sent.
    return writeThrough(m_connectedMouse, replaced(m_mouseKeys, position, entry));
}

} // namespace kv20
