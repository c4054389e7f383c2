#pragma once

#include <QString>
#include <QStringList>

namespace kv20 {

// The udev rule shipped with the program that lets the logged-in user open the mouse's nodes.
struct UdevRule {
    static constexpr const char *kName = "70-kv20.rules";
    // The rule installed beside the program, else the copy in the source tree.
    static QString shippedPath();
    // The shell command a user runs to install it and apply it without a replug.
    static QString installCommand();
    // The same steps as one fixed program and argument list, for pkexec; no user text goes in.
    static QStringList installArguments();
};

} // namespace kv20
