/*
 * Gives the string keys for a playback mode's name and explanation. Neither lookup can fail: type
 * 0 has no case of its own and shares the default branch with every unlisted number, so a stray 7
 * gets the same keys as 0.
 */
#pragma once

#include <QString>

#include <array>

namespace kv20::MacroModes {

// The playback modes (Macro::type) in the order the editor offers them; 4 needs firmware 2.0.0.
inline constexpr std::array<int, 4> kOrder{2, 4, 3, 0};

inline QString nameKey(int type) {
    switch (type) {
    case 2:
        return QStringLiteral("cycleWhileHolding");
    case 4:
        return QStringLiteral("loopSameKeysPressed");
    case 3:
        return QStringLiteral("loopOtherKeysPressed");
    default:
        return QStringLiteral("cyclicRepetition");
    }
}

inline QString explanationKey(int type) {
    switch (type) {
    case 2:
        return QStringLiteral("cycleWhileHoldingTip");
    case 4:
        return QStringLiteral("loopSameKeysPressedTip");
    case 3:
        return QStringLiteral("loopOtherKeysPressedTip");
    default:
        return QStringLiteral("onceMacro");
    }
}

} // namespace kv20::MacroModes
