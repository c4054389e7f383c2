#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace kv20 {

class DeviceContext;
class LanguageService;
class PlatformHidDevice;
class Router;

// What the tray says of the mouse's battery.
struct BatteryReading {
    bool connected = false;
    int level = 0; // percent; 0 while the mouse has not told it yet
    bool charging = false;
    bool operator==(const BatteryReading &) const = default;
};

// Follows the battery of the mouse the window is connected to, from the mouse's own battery
// notifications as the device context of the page on show receives them (the home page's, or the
// detail page's during a visit). Those pages live on while the window is hidden, so the tray hears
// the mouse without a connection of its own, except after the home page's mouse was unplugged and
// plugged in again: the home page does not connect twice, so the watch connects a context of its
// own until the next page comes. Nothing here runs unless the device or the page changes.
class BatteryWatch : public QObject {
    Q_OBJECT
public:
    // Below this level, while not charging, the user is told once ...
    static constexpr int kLowBelow = 15;
    // ... and again only after the level has been above this one.
    static constexpr int kRearmAbove = 20;

    BatteryWatch(Router *router, LanguageService *language, QObject *parent = nullptr);
    ~BatteryWatch() override;

    BatteryReading reading() const { return m_reading; }
    // The context the reading comes from; none while no page has one.
    DeviceContext *source() const;

signals:
    void readingChanged(const kv20::BatteryReading &reading);
    void lowBattery(int level);

private:
    void followPage(DeviceContext *context);
    void follow(DeviceContext *context);
    // Recomputes once the current event is handled: one battery notification changes the level and
    // the charge flag one after the other, and the pair is judged together.
    void schedule();
    void publish();
    BatteryReading compute() const;
    bool sourceGone() const;
    void onDeviceRemoved(PlatformHidDevice *device);
    void onDeviceConnected();

    QPointer<Router> m_router;
    LanguageService *m_language;
    QPointer<DeviceContext> m_pageContext;
    std::unique_ptr<DeviceContext> m_own;
    QPointer<DeviceContext> m_source;
    QList<QMetaObject::Connection> m_sourceConnections;
    QString m_goneAddress;
    BatteryReading m_reading;
    bool m_armed = true;
    bool m_scheduled = false;
};

} // namespace kv20
