#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

namespace kv20 {

// The mouse's settings record. Every field may be absent: records from definition files and
// stored profiles can lack some, and an absent field stays absent when the record is stored.
struct MouseConfig {
    std::optional<int> light_mode;
    std::optional<int> report_rate;
    std::optional<int> dpi_index;
    std::optional<int> dpi_flag;
    std::optional<int> dpi_count;
    std::optional<int> dpi1_value;
    std::optional<int> dpi2_value;
    std::optional<int> dpi3_value;
    std::optional<int> dpi4_value;
    std::optional<int> dpi5_value;
    std::optional<int> dpi6_value;
    std::optional<int> scroll_flag;
    std::optional<int> lod_value;
    std::optional<int> sensor_flag;
    std::optional<int> key_respond;
    std::optional<int> sleep_light;
    std::optional<int> highspeed_mode;
    std::optional<int> wakeup_flag;
    std::optional<int> move_light_flag;

    struct Field {
        const char *name;
        std::optional<int> MouseConfig::*member;
    };
    // The stored field order.
    static const std::array<Field, 19> &fields();

    // What the mouse reports when it holds no configuration.
    static MouseConfig blank();

    std::optional<int> *field(const QString &name);
    const std::optional<int> *field(const QString &name) const;

    static MouseConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    // Compact JSON text with the members in stored order.
    QString toJsonText() const;

    bool operator==(const MouseConfig &) const = default;
};

} // namespace kv20
