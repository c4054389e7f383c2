#pragma once

#include "common/Result.h"
#include "device/Wire.h"
#include "protocol/Macro.h"
#include "protocol/MouseRules.h"

#include <QByteArray>
#include <QList>

namespace kv20 {

// The mouse's macro memory image: a directory of 32 offsets, an empty record, then 4-byte event
// records (delay low, delay high, flags, code) of every macro in order.
class MacroImage {
public:
    static constexpr int kMaxMacros = MouseRules::kMaxMacros;
    static constexpr int kDirectorySize = 2 * kMaxMacros;
    static constexpr int kRecordSize = 4;
    static constexpr int kHeaderSize = kDirectorySize + kRecordSize; // directory + the empty record
    static constexpr int kMaxEvents = (wire::kMacroSlotSize - kHeaderSize) / kRecordSize; // 495

    struct Event {
        int code = 0;
        bool press = false;
        bool mouse = false; // a mouse-button event ("mousedown"/"mouseup")
        int delay = 0;
    };

    // The events of one macro: keys and buttons with the pauses folded into the delay of the
    // event before them.
    static QList<Event> events(const Macro &macro);
    static int eventCount(const MacroList &macros);
    // The image of the list, or a failure when it does not fit one slot or has too many macros.
    static Result<QByteArray> encode(const MacroList &macros);
    // The button bit of a mouse button number (0 left, 1 middle, 2 right, 3 back, 4 forward).
    static int buttonBit(const QJsonValue &webCode);
    static quint8 checksum(const QByteArray &piece, int address);
};

} // namespace kv20
