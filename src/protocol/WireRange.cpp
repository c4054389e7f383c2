#include "protocol/WireRange.h"

#include "device/Wire.h"

namespace kv20 {

QString WireRange::Misfit::describe() const {
    return QStringLiteral("%1=%2 (its place on the wire holds %3-%4)")
        .arg(field)
        .arg(value)
        .arg(range.low)
        .arg(range.high);
}

std::optional<WireRange::Range> WireRange::settingsField(const QString &field) {
    if (field == QLatin1String("dpi_flag") || !MouseConfig().field(field))
        return std::nullopt;
    // Sent as the code plus 1, so the byte's 0 reads back as -1.
    if (field == QLatin1String("report_rate") || field == QLatin1String("dpi_index"))
        return Range{kByte.low - 1, kByte.high - 1};
    if (field.startsWith(QLatin1String("dpi")) && field.endsWith(QLatin1String("_value")))
        return Range{0, 0xFFFF};
    if (field == QLatin1String("wakeup_flag") || field == QLatin1String("move_light_flag"))
        return kNibble;
    return kByte;
}

std::optional<WireRange::Misfit> WireRange::settingsMisfit(const MouseConfig &config) {
    for (const auto &f : MouseConfig::fields()) {
        const auto &value = config.*f.member;
        const QString name = QLatin1String(f.name);
        const auto range = settingsField(name);
        // An absent field goes out as 0, which every place holds.
        if (value && range && !range->contains(*value))
            return Misfit{name, *value, *range};
    }
    return std::nullopt;
}

std::optional<WireRange::Misfit> WireRange::keysMisfit(const QList<MouseKey> &keys) {
    for (int i = 0; i < std::min<int>(int(keys.size()), wire::kButtons); ++i) {
        const KeyAction &a = keys[i].action;
        const std::pair<const char *, int> values[] = {
            {"type", a.type}, {"code1", a.code1}, {"code2", a.code2}, {"code3", a.code3}};
        for (const auto &[name, value] : values)
            if (!kByte.contains(value))
                return Misfit{QStringLiteral("mouseKeys[%1].%2").arg(i).arg(QLatin1String(name)), value, kByte};
    }
    return std::nullopt;
}

} // namespace kv20
