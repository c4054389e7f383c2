#pragma once

#include "protocol/Macro.h"

#include <QString>

#include <optional>

namespace kv20 {

// The macro editor's working copy as it was when the editor went away without saving it (the page
// left, the mouse unplugged), kept per product so that the next opening of the editor can offer
// it. A macro that already stands in the list carries its position and what the list held there,
// so that a restored draft goes back to that macro only while the list still holds it.
struct MacroDraft {
    Macro macro;
    std::optional<int> position;
    std::optional<Macro> stored;

    QString toJsonText() const;
    // Nothing when the text is not a draft.
    static std::optional<MacroDraft> fromJsonText(const QString &text);
    bool operator==(const MacroDraft &) const = default;
};

} // namespace kv20
