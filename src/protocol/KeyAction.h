#pragma once

#include "device/Wire.h"

namespace kv20 {

// What a button does, as the mouse holds it: four bytes, the kind of function first and then up
// to three codes whose meaning depends on the kind (a key usage and modifier mask, a mouse button
// bit, a consumer usage, a macro's position and playback mode, ...).
struct KeyAction {
    int type = 0;
    int code1 = 0;
    int code2 = 0;
    int code3 = 0;

    // A button that plays the macro at `position` of the product's macro list in playback mode
    // `mode`; the mouse knows the macro by its position only, and the mode travels only here.
    static constexpr KeyAction macro(int position, int mode) { return {wire::keyType::kMacro, position, 0, mode}; }
    constexpr bool isMacro() const { return type == wire::keyType::kMacro; }

    // Whether the mouse knows `type` as a kind of function: one of wire::keyType, "no assignment"
    // (0 and 255, as it reads back an empty slot) included.
    static constexpr bool isKnownType(int type) {
        namespace k = wire::keyType;
        for (const int known :
             {k::kNone, k::kKeyboard, k::kMouseButton, k::kMouseFunction, k::kConsumer, k::kMacro, k::kDpi, k::kErased})
            if (type == known)
                return true;
        return false;
    }

    bool operator==(const KeyAction &) const = default;
};

} // namespace kv20
