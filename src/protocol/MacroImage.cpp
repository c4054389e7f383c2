#include "protocol/MacroImage.h"

#include "protocol/KeyTables.h"

#include <algorithm>
#include <limits>

namespace kv20 {

namespace {
// An event record's flags: its kind in the low six bits, then press and last event of its macro.
constexpr int kModifierKey = 1;
constexpr int kOtherKey = 2;
constexpr int kMouseButton = 3;
constexpr int kPress = 64;
constexpr int kLast = 128;

// Keyboard usages of the eight modifiers; the record holds their bit instead.
constexpr int kFirstModifier = 224; // left Ctrl
constexpr int kLastModifier = 231;  // right Windows

// Button bits of the mouse-button records.
constexpr int kLeftBit = 1;
constexpr int kRightBit = 2;
constexpr int kMiddleBit = 4;
constexpr int kBackBit = 8;
constexpr int kForwardBit = 16;
} // namespace

int MacroImage::buttonBit(const QJsonValue &webCode) {
    int number = -1;
    if (webCode.isDouble())
        number = webCode.toInt(-1);
    else if (webCode.isString()) {
        bool ok = false;
        number = webCode.toString().toInt(&ok);
        if (!ok)
            number = -1;
    }
    switch (number) {
    case 1:
        return kMiddleBit;
    case 2:
        return kRightBit;
    case 3:
        return kBackBit;
    case 4:
        return kForwardBit;
    default:
        return kLeftBit; // and anything unknown
    }
}

QList<MacroImage::Event> MacroImage::events(const Macro &macro) {
    QList<Event> list;
    for (const MacroAction &a : macro.actions) {
        const QString action = a.action.value_or(QString());
        if (a.type == MouseRules::kKeyEvent) {
            const QString code = a.webCode && a.webCode->isString() ? a.webCode->toString() : QString();
            Event e;
            e.code = webCodeToUsage(code).value_or(0);
            e.press = MouseRules::isPressAction(action);
            e.mouse = MouseRules::isButtonAction(action);
            list.append(e);
        } else if (a.type == MouseRules::kButtonEvent) {
            Event e;
            e.code = buttonBit(a.webCode.value_or(QJsonValue()));
            e.press = MouseRules::isPressAction(action);
            e.mouse = MouseRules::isButtonAction(action);
            list.append(e);
        } else if (a.type == MouseRules::kPauseEvent && !list.isEmpty()) {
            // A pause lengthens the wait after the event before it; one without a length counts 10 ms.
            // Summed wide and held at the longest wait an int can say: stored pauses may be as
            // long as the JSON allows, and a wrapped sum would turn them into a short one.
            const int delay = a.delay.value_or(0);
            const qint64 sum = qint64(list.last().delay) + (delay > 0 ? delay : (delay == 0 ? 10 : 0));
            list.last().delay = int(std::min<qint64>(sum, std::numeric_limits<int>::max()));
        }
    }
    return list;
}

int MacroImage::eventCount(const MacroList &macros) {
    int n = 0;
    for (const auto &m : macros)
        n += int(events(m).size());
    return n;
}

quint8 MacroImage::checksum(const QByteArray &piece, int address) {
    int sum = int(piece.size()) + (address & 0xFF) + ((address >> 8) & 0xFF);
    for (char c : piece)
        sum += quint8(c);
    return quint8(sum & 0xFF);
}

Result<QByteArray> MacroImage::encode(const MacroList &macros) {
    if (macros.size() > kMaxMacros)
        return Failure::refused(
            QStringLiteral("The mouse holds at most %1 macros; this list has %2.").arg(kMaxMacros).arg(macros.size()));
    QList<QList<Event>> all;
    int total = 0;
    for (const auto &m : macros) {
        all.append(events(m));
        total += int(all.last().size());
    }
    if (total > kMaxEvents)
        return Failure::refused(
            QStringLiteral("The macros have %1 events in all; the mouse's macro memory holds at most %2.")
                .arg(total)
                .arg(kMaxEvents));

    QByteArray image(kHeaderSize + kRecordSize * total, '\0');
    int offset = 0;
    for (int i = 0; i < all.size(); ++i) {
        const int entry = all[i].isEmpty() ? kDirectorySize : kHeaderSize + offset;
        image[2 * i] = char(entry & 0xFF);
        image[2 * i + 1] = char(entry >> 8);
        offset += kRecordSize * int(all[i].size());
    }
    image[kDirectorySize + 2] = char(kLast); // the empty record: delay 0, last event, code 0

    int at = kHeaderSize;
    for (const auto &list : all) {
        for (int j = 0; j < list.size(); ++j) {
            const Event &e = list[j];
            // The field is 16 bits wide; longer pauses are written as the longest one it holds.
            const int delay = e.delay == 0 ? 2 : std::min(e.delay, 65535);
            int kind = e.code >= kFirstModifier ? kModifierKey : (e.mouse ? kMouseButton : kOtherKey);
            int flags = kind | (e.press ? kPress : 0) | (j == list.size() - 1 ? kLast : 0);
            int code = e.code;
            if (e.code >= kFirstModifier && e.code <= kLastModifier)
                code = 1 << (e.code & 15);
            image[at] = char(delay & 0xFF);
            image[at + 1] = char((delay >> 8) & 0xFF);
            image[at + 2] = char(flags);
            image[at + 3] = char(code & 0xFF);
            at += kRecordSize;
        }
    }
    return image;
}

} // namespace kv20
