#pragma once

#include <QString>

namespace kv20 {

// The udev rule shipped with the program that lets the logged-in user open the mouse's nodes, and
// the two ways to install it: the privileged helper installed with the package (through pkexec),
// or a command line the user pastes into a terminal.
struct UdevRule {
    static constexpr const char *kName = "70-kv20.rules";
    // The rule installed beside the program, else the copy in the source tree.
    static QString shippedPath();

    // Where the package installs the helper that writes the rule compiled into it.
    static QString helperPath();
    // helperPath() when the helper is there and only root can change it, else empty: a helper
    // anyone else could replace must never be run with administrator rights.
    static QString installedHelper();
    // A root-owned regular file (not a link), executable and writable by its owner only, in a
    // root-owned directory that nobody else may write to.
    static bool isTrustedHelper(const QString &path);

    // The command a user runs in a terminal to install the rule and apply it without a replug:
    // the installed helper when there is one, else the copy of the shipped rule.
    static QString installCommand();
    static QString installCommandFor(const QString &rulePath);
    // One word for a POSIX shell, whatever the text holds: pasted, it is that text and runs nothing.
    static QString shellQuote(const QString &word);
};

} // namespace kv20
