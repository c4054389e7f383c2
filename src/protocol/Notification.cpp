/*
 * Turns a raw report into a named notification and renders its values as text for display. The
 * first two bytes choose the kind, and a status report is split again by its first data byte.
 * Unknown kinds, reports under two bytes and impossible battery levels yield nothing, while a
 * known report that is cut short still yields a notification with the missing values absent.
 */
#include "protocol/Notification.h"

#include "device/Wire.h"

#include <QLoggingCategory>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcProtocol)

namespace kv20 {

namespace {
std::optional<int> byteAt(const QByteArray &p, int i) {
    // Only the upper end is checked, so i must not be negative. The quint8 cast keeps bytes from
    // 0x80 up positive where char is signed: 0xC8 reads as 200, not -56.
    if (i < p.size())
        return quint8(p[i]);
    return std::nullopt;
}
// An absent value stays absent; a byte of 0 becomes -1.
std::optional<int> minusOne(std::optional<int> v) {
    return v ? std::optional<int>(*v - 1) : std::nullopt;
}
} // namespace

std::optional<Notification> Notification::parse(const QByteArray &p) {
    if (p.size() < 2)
        return std::nullopt;
    const int b0 = quint8(p[0]);
    const int b1 = quint8(p[1]);
    namespace w = wire;
    namespace note = wire::notification;
    Notification n;
    if (b0 == w::kReply && b1 == note::kStatus) {
        // With no byte here, kind is empty and equals neither constant, so the report is dropped.
        const auto kind = byteAt(p, w::kDataAt);
        if (kind == note::kStatusDpiRate) {
            // The mouse counts levels and rate codes from 1.
            n.name = QStringLiteral("statu");
            // A level byte of 3 becomes dpi 2, matching the 0-based dpi_index of the settings
            // record.
            n.dpi = minusOne(byteAt(p, w::kDataAt + 1));
            n.reportRate = minusOne(byteAt(p, w::kDataAt + 2));
        } else if (kind == note::kStatusLight) {
            n.name = QStringLiteral("mouse_light");
            n.light = byteAt(p, w::kDataAt + 1);
        } else {
            return std::nullopt;
        }
    } else if (b0 == w::kReply && b1 == note::kBattery) {
        n.name = QStringLiteral("battery");
        n.battery = byteAt(p, w::kDataAt);
        n.charge_flag = byteAt(p, w::kDataAt + 1);
        // A level is a percentage; anything above it is a garbled report, and the level the
        // pages show stays what it was.
        if (n.battery && (*n.battery < kMinBattery || *n.battery > kMaxBattery)) {
            qCWarning(lcProtocol).noquote()
                << "Bad battery report, level" << *n.battery << "out of 0-100:" << p.toHex(' ');
            return std::nullopt;
        }
    } else if (b0 == w::kReply && b1 == note::kLinkStatus) {
        n.name = QStringLiteral("mouse_status");
        n.mouse_status = byteAt(p, w::kDataAt);
    } else if (b0 == note::kMatchHeader && b1 == note::kMatch) {
        n.name = QStringLiteral("match");
    } else {
        return std::nullopt;
    }
    return n;
}

// Lists only the values present, in fixed order, without the name: {dpi: 2, reportRate: 3}. A
// "match" notification gives {}.
QString Notification::describe() const {
    QStringList parts;
    auto add = [&](const char *key, const std::optional<int> &v) {
        if (v)
            parts.append(QStringLiteral("%1: %2").arg(QLatin1String(key)).arg(*v));
    };
    add("dpi", dpi);
    add("reportRate", reportRate);
    add("light", light);
    add("battery", battery);
    add("charge_flag", charge_flag);
    add("mouse_status", mouse_status);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace kv20
