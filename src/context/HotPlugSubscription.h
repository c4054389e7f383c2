#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace kv20 {

class PlatformHidDevice;

// One hot-plug event as a page sees it. The device's particulars are copied: a device that went
// may be deleted right after its removal was announced.
struct HotPlugEvent {
    enum class Kind { Connected, Removed };

    Kind kind = Kind::Connected;
    std::optional<QString> productName; // as the registry names it ("USB DONGLE" for any receiver)
    int vendorId = -1;
};

// A page's hold on hot-plug. From construction it hears the HID monitor's "connect" and "remove"
// events (and, when asked, the platform's own connect and disconnect events) and switches the
// monitor on; release(), or destruction, unsubscribes all of them and switches the monitor off.
// After release() no event arrives, not even one whose delivery had already begun. The monitor's
// switch is process-wide, so a page releases when the router replaces it, before the next page
// switches it on again.
class HotPlugSubscription : public QObject {
    Q_OBJECT
public:
    enum class Sources { Monitor, MonitorAndPlatform };

    explicit HotPlugSubscription(Sources sources = Sources::Monitor, QObject *parent = nullptr);
    ~HotPlugSubscription() override;

    void release();
    bool isActive() const { return m_active; }

signals:
    void hotPlugged(const kv20::HotPlugEvent &event);

private:
    void deliver(HotPlugEvent::Kind kind, const PlatformHidDevice *device);

    bool m_active = true;
    int m_onConnect = 0;
    int m_onRemove = 0;
    QList<QMetaObject::Connection> m_platformConnections;
};

} // namespace kv20
