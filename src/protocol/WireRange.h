#pragma once

#include "protocol/MouseConfig.h"
#include "protocol/MouseKey.h"

#include <QList>
#include <QString>

#include <optional>

namespace kv20 {

// What the settings write and the key write can carry. Every value has its place on the wire: a
// byte (the report rate and the DPI level travel plus 1 in theirs), two bytes for a DPI value,
// four bits each for wakeup_flag and move_light_flag, which share one byte, and a byte for each of
// a button's four values. A value outside its place would reach the mouse cut to fit, as another
// value, so the writes refuse it instead.
class WireRange {
public:
    struct Range {
        int low = 0;
        int high = 0;
        bool contains(int value) const { return value >= low && value <= high; }
    };

    // One value that does not fit its place: the field as "light_mode" or "mouseKeys[0].type".
    struct Misfit {
        QString field;
        int value = 0;
        Range range;
        QString describe() const;
    };

    static constexpr Range kByte{0, 255};
    static constexpr Range kNibble{0, 15};

    // The values the settings write can carry for the field; nothing for dpi_flag, which it does
    // not carry, and for a name that is no settings field.
    static std::optional<Range> settingsField(const QString &field);

    // The first field of the record, in stored order, whose value does not fit its place.
    static std::optional<Misfit> settingsMisfit(const MouseConfig &config);
    // The first value of the buttons a key write sends (the first six entries) that is no byte.
    static std::optional<Misfit> keysMisfit(const QList<MouseKey> &keys);
};

} // namespace kv20
