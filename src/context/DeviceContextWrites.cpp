// The one write road of the device context: a change is published, stored into the selected
// profile and written, and then read back. The mouse is the truth: when it does not hold what was
// written, the pages and the profile show what it holds (or, when it says nothing, what it held
// last), and the caller learns that the change was not taken.
#include "context/DeviceContext.h"

#include "device/Wire.h"
#include "i18n/LanguageService.h"
#include "profiles/ProfileCheck.h"
#include "protocol/ReadBack.h"
#include "protocol/WireRange.h"

namespace kv20 {

namespace {

// A settings reply the synchronisation would take: a first DPI value the mouse can hold.
bool isRecord(const std::optional<MouseConfig> &config) {
    return config && config->dpi1_value && *config->dpi1_value > 0 && *config->dpi1_value < 65000;
}

QList<int> buttonPositions(const QList<MouseKey> &keys) {
    QList<int> positions;
    for (int i = 0; i < std::min<int>(int(keys.size()), wire::kButtons); ++i)
        positions.append(i);
    return positions;
}

Failure wentAway() {
    return Failure{QStringLiteral("the connection went away")};
}

Failure misfitRefusal(const WireRange::Misfit &misfit) {
    return Failure::refused(QStringLiteral("not written: %1").arg(misfit.describe()));
}

} // namespace

void DeviceContext::publishConfig(const MouseConfig &config) {
    setMouseConfigInfo(config);
    // The levels and the rate the mouse is now on: the DPI button steps on from here, and the next
    // level it reports must read as a change.
    if (config.dpi_index)
        setMouseDpi(*config.dpi_index);
    if (config.report_rate)
        setMouseReportRate(*config.report_rate);
    if (config.light_mode)
        setMouseLight(*config.light_mode);
}

void DeviceContext::followMouse(const Notification &n) {
    if (n.dpi)
        setMouseDpi(*n.dpi);
    if (n.reportRate)
        setMouseReportRate(*n.reportRate);
    if (n.light)
        setMouseLight(*n.light);
    // The record the pages copy and the selected profile take the mouse's own change, as a
    // synchronisation would, so that no later write of the whole record takes it back.
    const auto follow = [&n](MouseConfig config) {
        if (n.dpi)
            config.dpi_index = *n.dpi;
        if (n.reportRate)
            config.report_rate = *n.reportRate;
        if (n.light)
            config.light_mode = *n.light;
        return config;
    };
    if (m_heldConfig)
        m_heldConfig = follow(*m_heldConfig);
    if (!m_mouseConfigInfo)
        return;
    const MouseConfig followed = follow(*m_mouseConfigInfo);
    if (followed == *m_mouseConfigInfo)
        return;
    setMouseConfigInfo(followed);
    m_profile->updateMouseConfig(m_profileIndex, followed);
}

QCoro::Task<DeviceContext::HeldSettings> DeviceContext::readBackSettings(QPointer<MouseApi> api, int generation) {
    QPointer<DeviceContext> self(this);
    HeldSettings result;
    if (api) {
        const auto read = co_await api->getMouseConfigInfo();
        if (!self)
            co_return result;
        if (isRecord(read))
            result.mouse = read;
    }
    // A write made while this one was on its way reads back on its own; this one says nothing.
    result.superseded = generation != m_configWrites;
    if (result.superseded || !m_mouseConfigInfo)
        co_return result;
    const MouseConfig &wanted = *m_mouseConfigInfo;
    result.notHeld = ReadBack::settingsNotHeld(wanted, result.mouse, ReadBack::carriedFields(wanted));
    co_return result;
}

QCoro::Task<DeviceContext::HeldKeys> DeviceContext::readBackKeys(QPointer<MouseApi> api, int generation) {
    QPointer<DeviceContext> self(this);
    HeldKeys result;
    if (api) {
        result.mouse = co_await api->getMouseKeys();
        if (!self)
            co_return result;
    }
    result.superseded = generation != m_keyWrites;
    if (!result.superseded)
        result.notHeld = ReadBack::buttonsNotHeld(m_mouseKeys, result.mouse, buttonPositions(m_mouseKeys));
    co_return result;
}

std::optional<MouseConfig> DeviceContext::shownAfterRefusal(const HeldSettings &held,
                                                            const std::optional<MouseConfig> &fallback) const {
    if (!held.mouse)
        return fallback;
    MouseConfig shown = *held.mouse;
    // The record on the mouse has no place for dpi_flag; the profile keeps the one it had with
    // what the mouse last held.
    if (m_heldConfig)
        shown.dpi_flag = m_heldConfig->dpi_flag;
    else if (m_mouseConfigInfo)
        shown.dpi_flag = m_mouseConfigInfo->dpi_flag;
    return shown;
}

QList<MouseKey> DeviceContext::shownAfterRefusal(const HeldKeys &held, const QList<MouseKey> &fallback) const {
    if (!held.mouse)
        return fallback;
    const QList<MouseKey> base = m_mouseConfig ? m_mouseConfig->keys : m_mouseKeys;
    return mergeKeys(base, *held.mouse, m_macro->macroList());
}

bool DeviceContext::showHeld(const HeldSettings &held) {
    const auto shown = shownAfterRefusal(held, m_heldConfig);
    if (!shown)
        return false;
    if (held.mouse)
        m_heldConfig = shown;
    publishConfig(*shown);
    setDpiSyncData(true);
    return true;
}

bool DeviceContext::showHeld(const HeldKeys &held) {
    if (!held.mouse && m_heldKeys.isEmpty())
        return false;
    const QList<MouseKey> shown = shownAfterRefusal(held, m_heldKeys);
    if (held.mouse)
        m_heldKeys = shown;
    setMouseKeys(shown);
    return true;
}

QCoro::Task<Status> DeviceContext::confirmConfig(QPointer<MouseApi> api, int generation, Status written) {
    QPointer<DeviceContext> self(this);
    const HeldSettings held = co_await readBackSettings(api, generation);
    if (!self)
        co_return wentAway();
    if (held.superseded)
        co_return written;
    if (written.ok() && held.notHeld.isEmpty()) {
        m_heldConfig = m_mouseConfigInfo;
        co_return success();
    }
    qCWarning(lcContext).noquote() << "the mouse did not take the settings:"
                                   << (written.ok() ? QStringLiteral("it does not hold ") + held.notHeld.join(", ")
                                                    : written.error());
    if (showHeld(held))
        m_profile->updateMouseConfig(m_profileIndex, *m_mouseConfigInfo);
    co_return Failure{t(QStringLiteral("changeNotTaken"))};
}

QCoro::Task<Status> DeviceContext::confirmKeys(QPointer<MouseApi> api, int generation, Status written) {
    QPointer<DeviceContext> self(this);
    const HeldKeys held = co_await readBackKeys(api, generation);
    if (!self)
        co_return wentAway();
    if (held.superseded)
        co_return written;
    if (written.ok() && held.notHeld.isEmpty()) {
        m_heldKeys = m_mouseKeys;
        co_return success();
    }
    qCWarning(lcContext).noquote() << "the mouse did not take the buttons:"
                                   << (written.ok() ? QStringLiteral("it does not hold ") + held.notHeld.join(", ")
                                                    : written.error());
    if (showHeld(held))
        m_profile->updateMouseKeys(m_profileIndex, m_mouseKeys);
    co_return Failure{t(QStringLiteral("changeNotTaken"))};
}

QCoro::Task<Status> DeviceContext::sendKeys(QPointer<MouseApi> api, QList<MouseKey> keys) {
    QPointer<DeviceContext> self(this);
    if (!api)
        co_return Failure{QStringLiteral("no device")};
    const int generation = ++m_keyWrites;
    const Status written = co_await api->setMouseKeys(std::move(keys));
    if (!self)
        co_return wentAway();
    co_return co_await confirmKeys(api, generation, written);
}

QCoro::Task<Status> DeviceContext::writeThrough(MouseApi *mouse, QList<MouseKey> keys) {
    QPointer<DeviceContext> self(this);
    QPointer<MouseApi> api(mouse);
    // A value the write would refuse is neither shown nor stored.
    if (const auto misfit = WireRange::keysMisfit(keys))
        co_return misfitRefusal(*misfit);
    setMouseKeys(keys);
    m_profile->updateMouseKeys(m_profileIndex, keys);
    // Without a mouse the change is the page's and the profile's only, and it is made.
    if (!api)
        co_return success();
    const int generation = ++m_keyWrites;
    const Status written = co_await api->setMouseKeys(std::move(keys));
    if (!self)
        co_return wentAway();
    co_return co_await confirmKeys(api, generation, written);
}

QCoro::Task<Status> DeviceContext::writeThrough(MouseApi *mouse, MouseConfig config) {
    QPointer<DeviceContext> self(this);
    QPointer<MouseApi> api(mouse);
    if (const auto misfit = WireRange::settingsMisfit(config))
        co_return misfitRefusal(*misfit);
    publishConfig(config);
    m_profile->updateMouseConfig(m_profileIndex, config);
    if (!api)
        co_return Failure{QStringLiteral("no device")};
    const int generation = ++m_configWrites;
    const Status written = co_await api->setMouseConfigData(std::move(config));
    if (!self)
        co_return wentAway();
    co_return co_await confirmConfig(api, generation, written);
}

QCoro::Task<Status> DeviceContext::resetAllMouseKeys(QPointer<MouseApi> api) {
    QPointer<DeviceContext> self(this);
    if (!api)
        co_return Failure{QStringLiteral("no device")};
    const auto defaults = co_await api->loadDefaultConfig();
    if (!self || !api)
        co_return wentAway();
    if (!defaults)
        co_return Failure{QStringLiteral("the device definition could not be loaded")};
    qCDebug(lcContext).noquote() << "resetAllMouseKeys" << MouseKey::listToJsonText(defaults->keys);
    setMouseKeys(defaults->keys);
    m_profile->updateMouseKeys(m_profileIndex, defaults->keys);
    const int generation = ++m_keyWrites;
    const Status written = co_await api->resetAllMouseKeys();
    if (!self)
        co_return wentAway();
    co_return co_await confirmKeys(api, generation, written);
}

QCoro::Task<Status> DeviceContext::restoreFactorySettings(QPointer<MouseApi> api) {
    QPointer<DeviceContext> self(this);
    if (!api)
        co_return Failure{QStringLiteral("no device")};
    const auto defaults = co_await api->loadDefaultConfig();
    if (!self || !api)
        co_return wentAway();
    Status applied = applyDefinition(defaults);
    if (!applied.ok())
        co_return applied;
    // Applying the definition showed its default buttons; until the mouse has taken them it still
    // holds its own.
    if (!m_heldKeys.isEmpty())
        setMouseKeys(m_heldKeys);
    MouseConfig config = defaults->config;
    config.dpi_flag = defaults->config.dpi_count;
    // Published as the write starts; then the DPI page takes its levels from it.
    auto write = writeThrough(api, config);
    setDpiSyncData(true);
    Status written = co_await std::move(write);
    if (!self || !api)
        co_return wentAway();
    if (!written.ok())
        co_return written;
    co_return co_await resetAllMouseKeys(api);
}

QCoro::Task<Status> DeviceContext::loadCustomProfile(Profile profile) {
    const ProfileLoad load = co_await sendProfile(std::move(profile));
    co_return load.status;
}

std::optional<Failure> DeviceContext::profileRefusal(const Profile &profile) const {
    const auto problem = ProfileCheck::loadProblem(profile);
    if (!problem)
        return std::nullopt;
    const QString reason = m_language->t(problem->textKey(), problem->values());
    qCWarning(lcContext).noquote() << "profile" << profile.name << "not loaded:" << reason;
    return Failure::refused(m_language->t(QStringLiteral("profileRefused"), {{QStringLiteral("reason"), reason}}));
}

QCoro::Task<DeviceContext::ProfileLoad> DeviceContext::sendProfile(Profile profile) {
    QPointer<DeviceContext> self(this);
    // Refused before anything is shown or sent: the mouse keeps the profile it is on.
    if (auto refusal = profileRefusal(profile))
        co_return ProfileLoad{std::move(*refusal)};
    publishConfig(profile.defaultConfig);
    setMouseKeys(profile.mouseKeys);
    setDpiSyncData(true);
    QPointer<MouseApi> api = m_connectedMouse;
    if (!api)
        co_return ProfileLoad{Failure{QStringLiteral("no device")}};
    const int keysGeneration = ++m_keyWrites;
    const int settingsGeneration = ++m_configWrites;
    // Both are in the queue before anything else a page sends.
    auto keys = api->setMouseKeys(profile.mouseKeys);
    auto settings = api->setMouseConfigData(profile.defaultConfig);
    const Status keysWritten = co_await keys;
    const Status settingsWritten = co_await settings;
    if (!self)
        co_return ProfileLoad{wentAway()};
    const HeldKeys heldKeys = co_await readBackKeys(api, keysGeneration);
    if (!self)
        co_return ProfileLoad{wentAway()};
    const HeldSettings heldSettings = co_await readBackSettings(api, settingsGeneration);
    if (!self)
        co_return ProfileLoad{wentAway()};
    const bool keysTaken = heldKeys.superseded || (keysWritten.ok() && heldKeys.notHeld.isEmpty());
    const bool settingsTaken = heldSettings.superseded || (settingsWritten.ok() && heldSettings.notHeld.isEmpty());
    if (keysTaken && !heldKeys.superseded)
        m_heldKeys = m_mouseKeys;
    if (settingsTaken && !heldSettings.superseded)
        m_heldConfig = m_mouseConfigInfo;
    if (keysTaken && settingsTaken)
        co_return ProfileLoad{success()};
    QStringList notHeld = heldKeys.notHeld + heldSettings.notHeld;
    for (const Status &s : {keysWritten, settingsWritten})
        if (!s.ok())
            notHeld.prepend(s.error());
    qCWarning(lcContext).noquote() << "the mouse did not take the profile:" << notHeld.join(", ");
    // What the mouse holds now, as far as it says or was last known to hold.
    ProfileLoad load{Failure{t(QStringLiteral("profileNotTaken"))}};
    if (!keysTaken)
        load.keysKnown = showHeld(heldKeys);
    if (!settingsTaken)
        load.settingsKnown = showHeld(heldSettings);
    co_return load;
}

QCoro::Task<Status> DeviceContext::switchProfile(int position) {
    QPointer<DeviceContext> self(this);
    const ProfileList &list = m_profile->profiles();
    if (position < 0 || position >= list.size())
        co_return Failure::refused(QStringLiteral("there is no profile at position %1").arg(position));
    // A profile that cannot be written does not become the active one either, mouse or not.
    if (auto refusal = profileRefusal(list[position]))
        co_return std::move(*refusal);
    const int previous = m_profile->activePosition();
    const QString name = list[position].name;
    setProfileIndex(position);
    m_profile->activeProfile(position);
    const Profile chosen = m_profile->profiles()[position];
    const bool connected = m_connectedMouse;
    const ProfileLoad load = co_await sendProfile(chosen);
    if (!self)
        co_return wentAway();
    if (!connected || load.status.ok())
        co_return success();
    // The mouse stays on the profile it was on: that one is active again, and it takes what the
    // mouse reports holding, as after a synchronisation. Whatever the mouse did not say, it still
    // holds as that profile has it.
    const ProfileList &now = m_profile->profiles();
    const int back = previous;
    if (back < 0 || back >= now.size() || back == position || position >= now.size() || now[position].name != name)
        co_return load.status; // the list changed under the switch (another process): left as it stands
    const Profile backProfile = now[back];
    m_profile->activeProfile(back);
    setProfileIndex(back);
    if (!load.keysKnown)
        setMouseKeys(backProfile.mouseKeys);
    if (!load.settingsKnown)
        publishConfig(backProfile.defaultConfig);
    if (m_mouseConfigInfo)
        m_profile->updateMouseConfig(back, *m_mouseConfigInfo);
    if (!m_mouseKeys.isEmpty())
        m_profile->updateMouseKeys(back, m_mouseKeys);
    setDpiSyncData(true);
    co_return load.status;
}

} // namespace kv20
