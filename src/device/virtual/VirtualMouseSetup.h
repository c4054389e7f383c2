#pragma once

#include "common/Result.h"

#include <QString>

namespace kv20 {

// Which virtual devices to plug in and which faults they show, as kv20ctl's --virtual and the
// window's KV20_VIRTUAL_MOUSE write it: "KIND[,FAULT...]", e.g. "cable,mute-writes,latency=50".
struct VirtualMouseSetup {
    static constexpr int kMaxLatencyMs = 60000;

    QString kind = QStringLiteral("cable"); // cable, dongle or both
    bool silent = false;                    // answers nothing
    bool muteWrites = false;                // answers queries, ignores commands that change the mouse
    bool failWrites = false;                // commands that change the mouse cannot be written
    int latencyMs = 0;                      // every answer comes this much later
    // The macro memory stores a wrong byte at this address (-1: none); "corrupt-macro" alone picks
    // the empty record's flags, which every image holds.
    int corruptMacroAt = -1;
    static constexpr int kDefaultCorruptMacroAt = 66;

    // A refusal names the part that is wrong and what would be right.
    static Result<VirtualMouseSetup> parse(const QString &text);
    // One line for help texts and error messages.
    static QString syntax();
};

} // namespace kv20
