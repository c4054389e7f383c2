#pragma once

#include <QString>

namespace kv20 {

// Text that came from a file, the store or a device, made safe to print on a terminal: control
// characters would move the cursor, clear the screen or fake other output, so they are written
// as escapes (\n, \t, \x1b, \u202e) instead.
class TerminalText {
public:
    static QString escaped(const QString &text);
};

} // namespace kv20
