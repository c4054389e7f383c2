#pragma once

#include "protocol/MouseConfig.h"
#include "protocol/MouseKey.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace kv20 {

// What the mouse reports holding after a write, compared with what was written. The reply to a
// write says nothing: a mouse that lost the command, or never got it, answers the same way or
// not at all, so only reading the record back tells whether the change arrived.
class ReadBack {
public:
    // The settings fields present in `config` that the settings write carries to the mouse;
    // dpi_flag is kept in profiles only, the record on the mouse has no place for it.
    static QStringList carriedFields(const MouseConfig &config);

    // Of `fields`, those the mouse does not hold as `wanted` has them, each as "report_rate=2 (it
    // holds 3)"; every one of them when the mouse did not answer the read.
    static QStringList settingsNotHeld(const MouseConfig &wanted, const std::optional<MouseConfig> &held,
                                       const QStringList &fields);
    // Of the buttons at `positions`, those the mouse does not hold as `wanted` has them, each as
    // "button 5 = 48,233,0,0 (it holds 33,85,0,0)".
    static QStringList buttonsNotHeld(const QList<MouseKey> &wanted, const std::optional<QList<MouseKey>> &held,
                                      const QList<int> &positions);
};

} // namespace kv20
