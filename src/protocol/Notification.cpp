#include "protocol/Notification.h"

#include <QStringList>

namespace kv20 {

namespace {
std::optional<int> byteAt(const QByteArray &p, int i) {
    if (i < p.size())
        return quint8(p[i]);
    return std::nullopt;
}
std::optional<int> minusOne(std::optional<int> v) { return v ? std::optional<int>(*v - 1) : std::nullopt; }
} // namespace

std::optional<Notification> Notification::parse(const QByteArray &p) {
    if (p.size() < 2)
        return std::nullopt;
    const int b0 = quint8(p[0]);
    const int b1 = quint8(p[1]);
    Notification n;
    if (b0 == 170 && b1 == 250) {
        const auto kind = byteAt(p, 8);
        if (kind == 16) {
            // The mouse counts levels and rate codes from 1.
            n.name = QStringLiteral("statu");
            n.dpi = minusOne(byteAt(p, 9));
            n.reportRate = minusOne(byteAt(p, 10));
        } else if (kind == 17) {
            n.name = QStringLiteral("mouse_light");
            n.light = byteAt(p, 9);
        } else {
            return std::nullopt;
        }
    } else if (b0 == 170 && b1 == 48) {
        n.name = QStringLiteral("battery");
        n.battery = byteAt(p, 8);
        n.charge_flag = byteAt(p, 9);
    } else if (b0 == 170 && b1 == 237) {
        n.name = QStringLiteral("mouse_status");
        n.mouse_status = byteAt(p, 8);
    } else if (b0 == 19 && b1 == 226) {
        n.name = QStringLiteral("match");
    } else {
        return std::nullopt;
    }
    return n;
}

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
