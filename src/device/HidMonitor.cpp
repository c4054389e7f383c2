/*
 * Relays device arrival and removal from the platform to registered callbacks, through one
 * process-wide state. startMonitoring() connects to the registry's current platform, whose signals
 * land in onConnect and onDisconnect and go on to fire(), which drops them while the switch is
 * off. Listeners may be added before or after the start, but the registry needs its platform by
 * then, or no connection is made.
 */
#include "device/HidMonitor.h"

#include "device/HidRegistry.h"

namespace kv20 {

namespace {
struct Listener {
    HidMonitor::ListenerId id;
    HidMonitor::Callback callback;
};
struct MonitorState {
    QList<Listener> connect;
    QList<Listener> remove;
    bool shouldMonitor = false;
    bool hasMonitored = false;
    QPointer<PlatformHid> subscribedTo;
    // Only these are undone by reset(): the registry listens to the same platform on its own.
    QMetaObject::Connection onConnect;
    QMetaObject::Connection onDisconnect;
    // Starts at 1 because on() returns 0 for an unknown event, so 0 names no registration.
    HidMonitor::ListenerId nextId = 1;
};
MonitorState &state() {
    static MonitorState s;
    return s;
}
QList<Listener> *listFor(const QString &event) {
    if (event == QLatin1String("connect"))
        return &state().connect;
    if (event == QLatin1String("remove"))
        return &state().remove;
    return nullptr;
}
void fire(const QList<Listener> &listeners, PlatformHidDevice *device) {
    if (!state().shouldMonitor)
        return;
    // A callback may add or remove listeners; walk a copy.
    const QList<Listener> snapshot = listeners;
    // The switch was read once, before this walk: a callback that stops monitoring or removes a
    // later listener does not keep the rest of the copy from running for this event.
    for (const auto &l : snapshot)
        l.callback(device);
}
} // namespace

void HidMonitor::startMonitoring() {
    auto &s = state();
    s.shouldMonitor = true;
    PlatformHid *platform = HidRegistry::instance().platform();
    // A repeated start on the same platform only turns the switch back on; connecting again would
    // call each listener twice per event.
    if (platform && (!s.hasMonitored || s.subscribedTo != platform)) {
        s.onConnect = QObject::connect(platform, &PlatformHid::deviceConnected, platform, &HidMonitor::onConnect);
        s.onDisconnect =
            QObject::connect(platform, &PlatformHid::deviceDisconnected, platform, &HidMonitor::onDisconnect);
        platform->subscribe();
        s.hasMonitored = true;
        s.subscribedTo = platform;
    }
}

void HidMonitor::stopMonitoring() {
    state().shouldMonitor = false;
}

HidMonitor::ListenerId HidMonitor::on(const QString &event, Callback callback) {
    auto *list = listFor(event);
    if (!list)
        return 0;
    const ListenerId id = state().nextId++;
    list->append({id, std::move(callback)});
    return id;
}

void HidMonitor::off(const QString &event, ListenerId id) {
    if (auto *list = listFor(event))
        list->removeIf([id](const Listener &l) { return l.id == id; });
}

void HidMonitor::onConnect(PlatformHidDevice *device) {
    fire(state().connect, device);
}
void HidMonitor::onDisconnect(PlatformHidDevice *device) {
    fire(state().remove, device);
}

bool HidMonitor::shouldMonitor() {
    return state().shouldMonitor;
}
bool HidMonitor::hasMonitored() {
    return state().hasMonitored;
}

void HidMonitor::reset() {
    auto &s = state();
    QObject::disconnect(s.onConnect);
    QObject::disconnect(s.onDisconnect);
    s = MonitorState{};
}

} // namespace kv20
