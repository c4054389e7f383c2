#pragma once

#include "profiles/Profile.h"
#include "protocol/MouseRules.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kv20 {

// What a profile record must hold before it may be loaded into the mouse. A switch writes the
// first six buttons and the whole settings record, and a value that is not there goes out as 0: a
// DPI level of 0, a button that does nothing. So the record holds a name that the create and
// rename dialogs would take (ProfileNames::nameProblem), the six buttons, each entry with every
// member of a MouseKey and standing at its own position, and every settings field that the
// settings write carries (MouseConfig::fields(), save those isRequired() names), each a whole
// number within its range.
//
// Each of the six buttons holds a kind of function the mouse knows (KeyAction::isKnownType), codes
// that are bytes, a macro binding names one of the 32 macro places and a playback mode the macro
// model knows (Macro::isPlaybackMode), and the left button keeps its factory function.
//
// Each settings field has its rule (required or not, its range), looked up by name: the range is
// the mouse's (MouseRules::settingsRange), with the product's DPI limits and the level count the
// record itself holds.
class ProfileCheck {
public:
    // One thing wrong with a record. `field` names the member as a path in the record:
    // "defaultConfig.dpi1_value", "mouseKeys[2].code1".
    struct Problem {
        enum class Kind {
            Missing,     // not there
            WrongType,   // `type` is the JSON type it must have: number, string, array, object
            NotWhole,    // a number with a fraction, `value`
            Outside,     // `value` lies outside `low`-`high`
            OutOfPlace,  // a button entry's index, `value`, is not its position, `low`
            Blank,       // a name of white space only
            Length,      // a name `value` UTF-16 units long, outside `low`-`high`
            Character,   // a name holding the character `value` ("U+202E")
            UnknownType, // a button's `type`, `value`, is no kind of function the mouse knows
            UnknownMode, // a macro binding's code3, `value`, is no playback mode
            LeftButton,  // the left button holds `value` ("112,5,0,0"), not its function `expected`
        };
        Kind kind = Kind::Missing;
        QString field;
        QString value;
        QString type;
        int low = 0;
        int high = 0;
        QString expected;

        // The description in the text tables, and the values of its placeholders.
        QString textKey() const;
        QHash<QString, QString> values() const;
        bool operator==(const Problem &) const = default;
    };

    // The product's limits: the DPI range of its definition's dpiConfig ({"min", "max"}); without
    // one, the range that the settings write can carry at all.
    static ProfileCheck forDpiConfig(const QJsonObject &dpiConfig);

    int dpiMin() const { return m_dpiMin; }
    int dpiMax() const { return m_dpiMax; }

    // Whether every record must hold the settings field. dpi_flag is not carried by the settings
    // write (the factory reset derives it from dpi_count); light_mode is absent from the built-in
    // profile and move_light_flag from the factory record, so a profile this program wrote may
    // lack either, and the write sends it as 0, what the mouse holds out of the factory.
    static bool isRequired(const QString &field);

    // The first problem of a profile record ({name, active, mouseKeys, defaultConfig}): the name
    // first, then the buttons, then the settings in their stored order. Nothing when it can be
    // loaded.
    std::optional<Problem> firstProblem(const QJsonObject &profileData) const;
    static std::optional<Problem> nameProblem(const QJsonValue &name);
    std::optional<Problem> keysProblem(const QJsonValue &mouseKeys) const;
    std::optional<Problem> settingsProblem(const QJsonValue &defaultConfig) const;

    // What keeps a profile, however it came into the store, from being written to the mouse: fewer
    // than six buttons, a left button other than its factory function, or a value that does not
    // fit its place on the wire. The write path asks this, not the product's ranges: the mouse
    // itself may report values beyond them, and a profile that took them can go back.
    static std::optional<Problem> loadProblem(const Profile &profile);

private:
    // The values the field may take in this record; nothing when it has no known range yet.
    std::optional<std::pair<int, int>> range(const QString &field, const QJsonObject &config) const;

    int m_dpiMin = MouseRules::kDefaultDpiRange.low;
    int m_dpiMax = MouseRules::kDefaultDpiRange.high;
};

} // namespace kv20
