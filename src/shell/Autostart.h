#pragma once

#include "common/Result.h"

#include <QString>

namespace kv20 {

// The XDG autostart entry that starts the window with the session, waiting in the tray:
// <config>/autostart/<application id>.desktop, where <config> is $XDG_CONFIG_HOME (by default
// ~/.config). The entry is the user's file: it is there while "Start at login" is on and removed
// when it is turned off. An entry that the desktop's own settings switched off (Hidden=true,
// X-GNOME-Autostart-enabled=false) counts as off.
class Autostart {
public:
    static constexpr const char *kApplicationId = "io.github.kv20.configurator";
    // What the entry adds to the program's path: the window starts in the tray.
    static constexpr const char *kStartOption = "--hidden";

    // program: the absolute path of the window program that the session is to start.
    explicit Autostart(QString program);

    QString entryPath() const;
    bool isEnabled() const;
    // Writes the entry (in one step, never a half-written file) or removes it.
    Status setEnabled(bool enabled);

    // The entry's text for the program.
    QString entryText() const;
    // A program path as one argument of a desktop entry's Exec key. A path with a character the
    // launcher reserves goes in double quotes, with `"`, `` ` ``, `$` and `\` escaped by a
    // backslash; a `%` is doubled; then the backslashes are doubled once more, because the key's
    // value is itself an escaped string.
    static QString execArgument(const QString &path);

private:
    QString m_program;
};

} // namespace kv20
