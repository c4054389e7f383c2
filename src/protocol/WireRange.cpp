/*
 * Looks for the first value too small or too large for its place and reports it with the range it
 * missed. settingsMisfit looks up a range per field name, keysMisfit holds button values to one
 * byte, and both return nothing when the values checked fit.
 */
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

std::optional<WireRange::Misfit> WireRange::settingsMisfit(const MouseConfig &config) {
    for (const auto &f : MouseConfig::fields()) {
        const auto &value = config.*f.member;
        const QString name = QLatin1String(f.name);
        const auto range = MouseRules::wireRange(name);
        // An absent field goes out as 0, which every place holds.
        if (value && range && !range->contains(*value))
            return Misfit{name, *value, *range};
    }
    return std::nullopt;
}

std::optional<WireRange::Misfit> WireRange::keysMisfit(const QList<MouseKey> &keys) {
    // A shorter list is checked to its own end, and entries beyond the sent buttons are ignored.
    for (int i = 0; i < std::min<int>(int(keys.size()), wire::kButtons); ++i) {
        const KeyAction &a = keys[i].action;
        const std::pair<const char *, int> values[] = {
            {"type", a.type}, {"code1", a.code1}, {"code2", a.code2}, {"code3", a.code3}};
        // A 300 in code1 of the second button is reported as mouseKeys[1].code1.
        for (const auto &[name, value] : values)
            if (!kByte.contains(value))
                return Misfit{QStringLiteral("mouseKeys[%1].%2").arg(i).arg(QLatin1String(name)), value, kByte};
    }
    return std::nullopt;
}

} // namespace kv20
