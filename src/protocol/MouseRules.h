#pragma once

#include "protocol/KeyAction.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kv20 {

// The mouse's vocabulary, in one place below the pages: how it says it is on its cable, when it
// counts as charging, the polling rates it offers, what each settings field may hold (as the
// product allows it and as its place on the wire carries it), what each button does out of the
// factory, and how large a macro may be. The pages, kv20ctl, the profile checks and the command
// set ask here; the numbers of the wire itself (frame positions, command codes, the factory key
// slots the firmware model starts from) stay in wire (device/Wire.h).
class MouseRules {
public:
    struct Range {
        int low = 0;
        int high = 0;
        constexpr bool contains(int value) const { return value >= low && value <= high; }
        bool operator==(const Range &) const = default;
    };

    // --- Connection and charging ---
    // The connection mode as the mouse's own software names it; kept verbatim in the state that
    // `info` prints.
    static QString wiredMode();    // "有线连接", the mouse on its cable
    static QString receiverMode(); // "2.4G连接", through the 2.4 GHz receiver
    static QString connectMode(int vendorId);
    static bool isWired(const QString &connectMode);
    // A mouse on its cable is charging whatever its flag says.
    static bool isCharging(int chargeFlag, const QString &connectMode);

    // --- Polling rates ---
    // On the cable the mouse polls at 1000 Hz, which no record code selects.
    static constexpr int kWiredPollingRate = 1000;
    // The record's rate codes are 0 ... kMaxReportRate (1000 Hz).
    static constexpr int kMaxReportRate = 3;
    // The rates in Hz the receiver offers, by record code, as the definition's reportRate lists
    // them ({"2.4G": [125, 250, 500, 1000]}).
    static QList<int> pollingRates(const QJsonObject &reportRate);

    // --- Settings fields ---
    static constexpr int kMaxDpiLevels = 6;
    static constexpr Range kDefaultDpiRange{50, 50000};
    // What the DPI controls offer, and the context publishes as the DPI configuration, while the
    // product's definition gives no range or step of its own.
    static constexpr Range kFallbackDpiRange{200, 12000};
    static constexpr int kFallbackDpiStep = 50;
    static constexpr Range kByte{0, 255};
    static constexpr Range kNibble{0, 15};
    // The DPI range of a definition's dpiConfig ({"min", "max"}), kDefaultDpiRange without one.
    static Range dpiRange(const QJsonObject &dpiConfig);
    // What the field's place in the settings write carries: a byte (the report rate and the DPI
    // level travel plus 1 in theirs), two bytes for a DPI value, four bits each for wakeup_flag and
    // move_light_flag, which share one byte. Nothing for dpi_flag, which the write does not carry,
    // and for a name that is no settings field.
    static std::optional<Range> wireRange(const QString &field);
    // What the product allows the field to hold: its DPI range for the levels, the rate codes, one
    // to six levels, a current level among the `levels` in use; else what its place carries.
    static std::optional<Range> settingsRange(const QString &field, Range dpi, int levels = kMaxDpiLevels);

    // --- Buttons ---
    // The function of button `button` (0-5) out of the factory, and the text key of its name.
    static std::optional<KeyAction> factoryAction(int button);
    static QString factoryNameKey(int button);

    // --- Macros ---
    static constexpr int kMaxMacros = 32; // places in the mouse's macro directory
    static constexpr int kMaxMacroNameLength = 20;
    static constexpr Range kPauseMs{1, 16000};
    // The kinds of event a macro holds, as an event's `type` stores them: a key, a pause (which
    // lengthens the wait after the event before it) and a mouse button.
    static constexpr int kKeyEvent = 1;
    static constexpr int kPauseEvent = 2;
    static constexpr int kButtonEvent = 3;
    // How a key or button event stores its press and its release (`action`): "keydown" / "keyup",
    // "mousedown" / "mouseup". A pause's action is "" when recorded and "time" when set by hand.
    static QString pressAction(int kind);
    static QString releaseAction(int kind);
    // Press or release is read from the action text alone, whatever the event's kind.
    static bool isPressAction(const QString &action);
    static bool isButtonAction(const QString &action);
};

} // namespace kv20
