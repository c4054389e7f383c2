#pragma once

#include "protocol/MouseConfig.h"
#include "protocol/MouseKey.h"
#include "protocol/MouseRules.h"

#include <QList>
#include <QString>

#include <optional>

namespace kv20 {

// Whether a settings record or the buttons fit what the settings write and the key write carry:
// each settings field its place (MouseRules::wireRange), a byte for each of a button's four
// values. A value outside its place would reach the mouse cut to fit, as another value, so the
// writes refuse it instead.
class WireRange {
public:
    using Range = MouseRules::Range;

    // One value that does not fit its place: the field as "light_mode" or "mouseKeys[0].type".
    struct Misfit {
        QString field;
        int value = 0;
        Range range;
        QString describe() const;
    };

    static constexpr Range kByte = MouseRules::kByte;

    // The first field of the record, in stored order, whose value does not fit its place.
    static std::optional<Misfit> settingsMisfit(const MouseConfig &config);
    // The first value of the buttons a key write sends (the first six entries) that is no byte.
    static std::optional<Misfit> keysMisfit(const QList<MouseKey> &keys);
};

} // namespace kv20
