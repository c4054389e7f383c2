/*
 * Answers questions about connection, value ranges, factory buttons and macro events from
 * constants and arguments alone, keeping no state. Settings ranges come in two layers:
 * settingsRange applies the product's limits first and falls back to wireRange for the other
 * fields. An empty optional means there is no such field or button, or no range for it.
 */
#include "protocol/MouseRules.h"

#include "device/Wire.h"
#include "protocol/MouseConfig.h"

#include <QJsonArray>

namespace kv20 {

QString MouseRules::wiredMode() {
    return QStringLiteral("有线连接");
}

QString MouseRules::receiverMode() {
    return QStringLiteral("2.4G连接");
}

QString MouseRules::connectMode(int vendorId) {
    // Any id but the cable's counts as the receiver, including the -1 that MouseApi starts with.
    return vendorId == wire::kCableVendorId ? wiredMode() : receiverMode();
}

bool MouseRules::isWired(const QString &connectMode) {
    return connectMode == wiredMode();
}

bool MouseRules::isCharging(int chargeFlag, const QString &connectMode) {
    return chargeFlag == 1 || isWired(connectMode);
}

QList<int> MouseRules::pollingRates(const QJsonObject &reportRate) {
    QList<int> rates;
    for (const QJsonValue &rate : reportRate.value(QLatin1String("2.4G")).toArray())
        rates.append(rate.toInt());
    return rates;
}

MouseRules::Range MouseRules::dpiRange(const QJsonObject &dpiConfig) {
    // Each bound falls back on its own: a definition with only a max of 12000 gives 50 to 12000.
    return {dpiConfig.value(QLatin1String("min")).toInt(kDefaultDpiRange.low),
            dpiConfig.value(QLatin1String("max")).toInt(kDefaultDpiRange.high)};
}

std::optional<MouseRules::Range> MouseRules::wireRange(const QString &field) {
    // The temporary record serves only to check the name; its pointer is tested here and not kept.
    if (field == QLatin1String("dpi_flag") || !MouseConfig().field(field))
        return std::nullopt;
    // Sent as the code plus 1, so the byte's 0 reads back as -1.
    if (field == QLatin1String("report_rate") || field == QLatin1String("dpi_index"))
        return Range{kByte.low - 1, kByte.high - 1};
    if (field.startsWith(QLatin1String("dpi")) && field.endsWith(QLatin1String("_value")))
        return Range{0, 0xFFFF};
    if (field == QLatin1String("wakeup_flag") || field == QLatin1String("move_light_flag"))
        return kNibble;
    return kByte;
}

std::optional<MouseRules::Range> MouseRules::settingsRange(const QString &field, Range dpi, int levels) {
    if (!MouseConfig().field(field))
        return std::nullopt;
    if (field == QLatin1String("report_rate"))
        return Range{0, kMaxReportRate};
    if (field.startsWith(QLatin1String("dpi")) && field.endsWith(QLatin1String("_value")))
        return dpi;
    // dpi_flag has to be answered before the fallback, since wireRange gives nothing for it.
    if (field == QLatin1String("dpi_count") || field == QLatin1String("dpi_flag"))
        return Range{1, kMaxDpiLevels};
    if (field == QLatin1String("dpi_index"))
        return Range{0, levels - 1};
    return wireRange(field);
}

namespace {

// Indexed by the same button number as wire::kFactoryKeySlots, so the order of both must match.
constexpr const char *kFactoryNameKeys[wire::kButtons] = {"leftButton", "rightButton", "middleButton",
                                                          "backward",   "forward",     "dpi"};

} // namespace

std::optional<KeyAction> MouseRules::factoryAction(int button) {
    if (button < 0 || button >= wire::kButtons)
        return std::nullopt;
    const auto &slot = wire::kFactoryKeySlots[std::size_t(button)];
    return KeyAction{slot[0], slot[1], slot[2], slot[3]};
}

QString MouseRules::factoryNameKey(int button) {
    if (button < 0 || button >= wire::kButtons)
        return {};
    return QLatin1String(kFactoryNameKeys[button]);
}

QString MouseRules::pressAction(int kind) {
    // Every kind other than kButtonEvent gets the key text, a pause included.
    return kind == kButtonEvent ? QStringLiteral("mousedown") : QStringLiteral("keydown");
}

QString MouseRules::releaseAction(int kind) {
    return kind == kButtonEvent ? QStringLiteral("mouseup") : QStringLiteral("keyup");
}

// False does not imply a release: a pause's "" or "time" gives false too.
bool MouseRules::isPressAction(const QString &action) {
    return action == QLatin1String("keydown") || action == QLatin1String("mousedown");
}

bool MouseRules::isButtonAction(const QString &action) {
    return action == QLatin1String("mousedown") || action == QLatin1String("mouseup");
}

} // namespace kv20
