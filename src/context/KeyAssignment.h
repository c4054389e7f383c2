#pragma once

#include "protocol/KeyAction.h"
#include "protocol/Macro.h"

#include <QString>

namespace kv20 {

// A button's new function as the key pages hand it to the device context: the name the key list
// shows (a text key, or a macro's own name) and the action the mouse runs.
struct KeyAssignment {
    // Why a button keeps its function; `textKey` names what the user is told.
    struct Refusal {
        QString textKey;
    };

    QString keyName;
    KeyAction action;

    // The binding of a button to the macro at `position` of the list: named after the macro,
    // played in the macro's mode.
    static KeyAssignment macro(int position, const Macro &m) { return {m.name, KeyAction::macro(position, m.type)}; }
};

} // namespace kv20
