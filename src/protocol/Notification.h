#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kv20 {

// A report the mouse sends on its own, turned into a named record. Fields the report was too
// short to carry stay absent.
struct Notification {
    static constexpr int kMinBattery = 0;
    static constexpr int kMaxBattery = 100;

    QString name; // "statu", "mouse_light", "battery", "mouse_status" or "match"
    std::optional<int> dpi;
    std::optional<int> reportRate;
    std::optional<int> light;
    std::optional<int> battery;
    std::optional<int> charge_flag;
    std::optional<int> mouse_status;

    // Recognises a notification by its first bytes; anything else yields nothing, and so does a
    // battery report whose level is not a percentage (logged).
    static std::optional<Notification> parse(const QByteArray &payload);
    QString describe() const;
};

} // namespace kv20
