#include "protocol/MacroImage.h"

#include "protocol/KeyTables.h"

#include <algorithm>
#include <limits>

namespace kv20 {

namespace {
// Press or release is read from the action text alone, whatever the action's type.
bool isPress(const QString &action) { return action == QLatin1String("keydown") || action == QLatin1String("mousedown"); }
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
        return 4; // middle
    case 2:
        return 2; // right
    case 3:
        return 8; // back
    case 4:
        return 16; // forward
    default:
        return 1; // left, and anything unknown
    }
}

QList<MacroImage::Event> MacroImage::events(const Macro &macro) {
    QList<Event> list;
    for (const MacroAction &a : macro.actions) {
        const QString action = a.action.value_or(QString());
        if (a.type == 1) {
            const QString code = a.webCode && a.webCode->isString() ? a.webCode->toString() : QString();
            Event e;
            e.code = webCodeToUsage(code).value_or(0);
            e.press = isPress(action);
            e.mouse = action == QLatin1String("mousedown") || action == QLatin1String("mouseup");
            list.append(e);
        } else if (a.type == 3) {
            Event e;
            e.code = buttonBit(a.webCode.value_or(QJsonValue()));
            e.press = isPress(action);
            e.mouse = action == QLatin1String("mousedown") || action == QLatin1String("mouseup");
            list.append(e);
        } else if (a.type == 2 && !list.isEmpty()) {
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
        return Failure{QStringLiteral("The mouse holds at most %1 macros; this list has %2.")
                           .arg(kMaxMacros)
                           .arg(macros.size())};
    QList<QList<Event>> all;
    int total = 0;
    for (const auto &m : macros) {
        all.append(events(m));
        total += int(all.last().size());
    }
    if (total > kMaxEvents)
        return Failure{QStringLiteral("The macros have %1 events in all; the mouse's macro memory holds at most %2.")
                           .arg(total)
                           .arg(kMaxEvents)};

    QByteArray image(kHeaderSize + 4 * total, '\0');
    int offset = 0;
    for (int i = 0; i < all.size(); ++i) {
        const int entry = all[i].isEmpty() ? kDirectorySize : kHeaderSize + offset;
        image[2 * i] = char(entry & 0xFF);
        image[2 * i + 1] = char(entry >> 8);
        offset += 4 * int(all[i].size());
    }
    image[kDirectorySize + 2] = char(128); // the empty record: delay 0, last event, code 0

    int at = kHeaderSize;
    for (const auto &list : all) {
        for (int j = 0; j < list.size(); ++j) {
            const Event &e = list[j];
            // The field is 16 bits wide; longer pauses are written as the longest one it holds.
            const int delay = e.delay == 0 ? 2 : std::min(e.delay, 65535);
            int kind = e.code >= 224 ? 1 : (e.mouse ? 3 : 2);
            int flags = kind | (e.press ? 64 : 0) | (j == list.size() - 1 ? 128 : 0);
            int code = e.code;
            if (e.code >= 224 && e.code <= 231)
                code = 1 << (e.code & 15);
            image[at] = char(delay & 0xFF);
            image[at + 1] = char((delay >> 8) & 0xFF);
            image[at + 2] = char(flags);
            image[at + 3] = char(code & 0xFF);
            at += 4;
        }
    }
    return image;
}

} // namespace kv20
