#pragma once

#include "protocol/Macro.h"
#include "protocol/MouseRules.h"

namespace kv20 {

// New action items, each with a fresh random UUID (version 4, lower case, 36 characters) as its id.
namespace MacroItems {
QString newId();
// A key event: `code` the key's code name ("" until chosen), `action` "keydown" or "keyup".
MacroAction key(const QString &code, const QString &action = MouseRules::pressAction(MouseRules::kKeyEvent));
// A mouse-button event. Recorded buttons hold the number as decimal text, picked ones as a number;
// an unchosen button is the empty text.
MacroAction mouseText(const QString &button, const QString &action = MouseRules::pressAction(MouseRules::kButtonEvent));
MacroAction mouseNumber(int button, const QString &action = MouseRules::pressAction(MouseRules::kButtonEvent));
// A pause; `action` is "" when recorded and "time" when inserted by hand.
MacroAction pause(int delayMs, const QString &action);
// The typed value of a pause field: the integer at the start of the text clamped to 1 ... 16000,
// 0 when the text starts with no number.
int typedPause(const QString &text);
// The pause stored when a field is left: 50 for 0.
int storedPause(int typed);
} // namespace MacroItems

} // namespace kv20
