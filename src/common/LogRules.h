#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace kv20 {

// Debug lines are for whoever asks for them: without `verbose` every category's debug level is
// off (warnings and errors stay on); with it, the program's own and Qt's default category speak
// at debug level, while Qt's internal qt.* categories keep their usual silence. Rules given in
// QT_LOGGING_RULES are applied after these, so they still turn any category on or off.
inline QString logRules(bool verbose) {
    return verbose ? QStringLiteral("*.debug=true\nqt.*.debug=false") : QStringLiteral("*.debug=false");
}

inline void applyLogRules(bool verbose) {
    QLoggingCategory::setFilterRules(logRules(verbose));
}

// Whether the command line asks for debug lines, before anything else reads it.
inline bool asksForVerbose(const QStringList &arguments) {
    return arguments.contains(QStringLiteral("--verbose"));
}

} // namespace kv20
