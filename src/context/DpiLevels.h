#pragma once

#include "protocol/MouseConfig.h"

#include <QColor>
#include <QFlags>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>

namespace kv20 {

// The DPI levels as the DPI tab works on them: the product's levels in their colours, how many the
// mouse steps through, the current one and the value shown for it, and the configuration's range,
// step and slider marks. Choosing a level, committing a value and going back to the product's
// levels are its operations; each says which fields of the settings record it changed, and
// `writtenInto` puts those into a record to write. Nothing here reaches the mouse.
class DpiLevels {
public:
    struct Level {
        int value = 0;
        QColor color;
        QColor background;
        bool operator==(const Level &) const = default;
    };

    enum Field { Index = 0x1, Values = 0x2, Count = 0x4 };
    Q_DECLARE_FLAGS(Fields, Field)

    // Shown for a level that does not exist.
    static constexpr int kMissingValue = 800;

    // The marks drawn for a configuration: its own, or made up from its range when it has none.
    static QList<int> marksFor(const QJsonObject &configuration);
    // Where a committed value lands: clamped to the range, then rounded up to the step.
    static int committedValue(double value, int min, int max, int step);
    // A typed text as a number; text that is not one gives NaN.
    static double typedNumber(const QString &text);
    // A definition's level list ("dpiValue", "dpiColor", "dpiBgColor" written #rrggbbaa).
    static QList<Level> levelsOf(const QJsonArray &groups);

    // A new definition replaces the levels and the configuration; the count follows its
    // defaultCount until a record or a restore has set one. False, and nothing changes, without a
    // configuration.
    bool takeDefinition(const QJsonArray &groups, const QJsonObject &configuration);
    // The count, the current level and the levels' values from a record; a value that is missing or
    // 0 leaves its level as it was.
    void takeRecord(const MouseConfig &record);
    // The mouse moved to `level` by itself; false while there are no levels.
    bool followMouse(int level);
    // While the slider is dragged only the shown value follows, never below the minimum.
    void drag(int value);

    Fields select(int index);
    // The current level takes the value (clamped and stepped); the levels in use are sorted among
    // themselves and the first one holding the value becomes current.
    Fields commit(double value);
    // Back to the definition's levels, count and current level. An empty text when done, else why
    // not (the definition has not arrived).
    QString restoreDefaults(const QJsonArray &groups, const QJsonObject &configuration);

    // `record` with `fields` taken from these levels; every other field is passed on unchanged.
    MouseConfig writtenInto(MouseConfig record, Fields fields) const;

    const QList<Level> &levels() const { return m_levels; }
    QList<int> values() const;
    int current() const { return m_current; }
    bool hasCurrent() const { return m_current >= 0 && m_current < m_levels.size(); }
    int count() const { return m_count; }
    // The levels shown: the first `count` of the list.
    int shownCount() const { return std::min(m_count, int(m_levels.size())); }
    int shownValue() const { return m_shownValue; }
    int minimum() const;
    int maximum() const;
    int step() const;
    const QJsonObject &configuration() const { return m_configuration; }
    const QList<int> &marks() const { return m_marks; }
    // The marks drawn on the slider: none while the configuration lacks its range.
    QList<int> drawnMarks() const;

private:
    int valueAt(int index, int missing) const;

    QList<Level> m_levels;
    QJsonObject m_configuration;
    QList<int> m_marks;
    int m_current = 0;
    int m_count = 0;
    bool m_countTaken = false;
    int m_shownValue = kMissingValue;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DpiLevels::Fields)

} // namespace kv20
