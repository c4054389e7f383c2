#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kv20 {

// What a profile record must hold before it may be loaded into the mouse. A switch writes the
// first six buttons and the whole settings record, and a value that is not there goes out as 0: a
// DPI level of 0, a button that does nothing. So the record holds the six buttons, each entry with
// every member of a MouseKey and standing at its own position, and every settings field that the
// settings write carries (MouseConfig::fields(), save those isRequired() names), each a whole number
// within what the mouse can hold where that is known.
//
// Each settings field has its rule (required or not, its range), looked up by name, so a field
// gains its range here and nowhere else.
class ProfileCheck {
public:
    static constexpr int kMaxReportRate = 3; // 1000 Hz
    static constexpr int kMaxDpiLevels = 6;

    // One thing wrong with a record. `field` names the member as a path in the record:
    // "defaultConfig.dpi1_value", "mouseKeys[2].code1".
    struct Problem {
        enum class Kind {
            Missing,    // not there
            WrongType,  // `type` is the JSON type it must have: number, string, array, object
            NotWhole,   // a number with a fraction, `value`
            Outside,    // `value` lies outside `low`-`high`
            OutOfPlace, // a button entry's index, `value`, is not its position, `low`
        };
        Kind kind = Kind::Missing;
        QString field;
        QString value;
        QString type;
        int low = 0;
        int high = 0;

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

    // The first problem of a profile record ({name, active, mouseKeys, defaultConfig}): the
    // buttons first, then the settings in their stored order. Nothing when it can be loaded.
    std::optional<Problem> firstProblem(const QJsonObject &profileData) const;
    std::optional<Problem> keysProblem(const QJsonValue &mouseKeys) const;
    std::optional<Problem> settingsProblem(const QJsonValue &defaultConfig) const;

private:
    // The values the field may take in this record; nothing when it has no known range yet.
    std::optional<std::pair<int, int>> range(const QString &field, const QJsonObject &config) const;

    int m_dpiMin = 50;
    int m_dpiMax = 50000;
};

} // namespace kv20
