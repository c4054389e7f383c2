/*
 * Keeps one list of levels that is filled from a JSON definition, adjusted from a settings record,
 * edited, and copied back into a record field by field. The definition has to come first:
 * `takeRecord` only overwrites values of levels that already exist, and `followMouse` refuses an
 * empty list. Range and step are looked up in the kept configuration on each call, with fallbacks
 * from `MouseRules`. Operations that choose or change the current level also refresh the shown
 * value, while `drag` moves the shown value alone until `commit` stores it.
 */
#include "context/DpiLevels.h"

#include "protocol/MouseRules.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kv20 {

namespace {

constexpr MouseRules::Range kFallback = MouseRules::kFallbackDpiRange;

// Lets loops reach the record's separately named fields by level index. The order matters: index 0
// has to stay `dpi1_value`.
std::optional<int> MouseConfig::*const kLevelFields[MouseRules::kMaxDpiLevels] = {
    &MouseConfig::dpi1_value, &MouseConfig::dpi2_value, &MouseConfig::dpi3_value,
    &MouseConfig::dpi4_value, &MouseConfig::dpi5_value, &MouseConfig::dpi6_value};

// A missing name and a value of another type, such as the text "800", both give nullopt, so each
// caller picks its own fallback. Fractions are cut: 1600.9 becomes 1600.
std::optional<int> number(const QJsonObject &object, const char *name) {
    const QJsonValue v = object.value(QLatin1String(name));
    if (!v.isDouble())
        return std::nullopt;
    return int(v.toDouble());
}

// "#rrggbbaa", the way the definition writes a level's background.
QColor colorWithAlpha(const QString &text) {
    // Qt reads a nine-character colour as #AARRGGBB, so the trailing alpha is split off and set
    // separately. "#ff000080" becomes opaque red first, then gets alpha 128.
    if (text.size() == 9 && text.startsWith(QLatin1Char('#'))) {
        QColor color(text.left(7));
        bool ok = false;
        const int alpha = text.mid(7).toInt(&ok, 16);
        if (color.isValid() && ok) {
            color.setAlpha(alpha);
            return color;
        }
    }
    return QColor(text);
}

} // namespace

QList<int> DpiLevels::marksFor(const QJsonObject &configuration) {
    QList<int> marks;
    for (const QJsonValue &v : configuration.value(QLatin1String("sliderMarks")).toArray())
        if (v.isDouble())
            marks << int(v.toDouble());
    // The configuration's own marks are kept in their order and unfiltered; `drawnMarks` drops
    // those outside the range.
    if (!marks.isEmpty())
        return marks;
    const int min = number(configuration, "min").value_or(kFallback.low);
    const int max = number(configuration, "max").value_or(kFallback.high);
    // A range within the fallback one is marked across the whole fallback range.
    if (max <= kFallback.high) {
        marks << kFallback.low;
        for (int m = 1000; m <= kFallback.high; m += 1000)
            marks << m;
        return marks;
    }
    // On this branch, 100 to 26000 gives ceil(6.475) = 7, so the marks are 100, 4100 and so on up
    // to 24100, followed by 26000. The loop stops short of the maximum, which is appended
    // afterwards unless it equals the minimum.
    const int n = int(std::ceil((max - min) / 4000.0));
    marks << min;
    for (int k = 1; k < n; ++k)
        marks << min + 4000 * k;
    if (marks.last() != max)
        marks << max;
    return marks;
}

int DpiLevels::committedValue(double value, int min, int max, int step) {
    // NaN has to be caught here: it passes through `clamp` unchanged, and converting it to int is
    // undefined. Infinities need no such care, as they clamp to a bound.
    if (std::isnan(value))
        value = min;
    value = std::clamp(value, double(min), double(max));
    step = step > 0 ? step : MouseRules::kFallbackDpiStep;
    // Steps are counted from zero, not from `min`: 1620 with step 50 becomes 1650. Rounding up can
    // pass the maximum, so a `max` of 1630 gives 1630, which is off the step.
    return int(std::min(std::ceil(value / step) * step, double(max)));
}

double DpiLevels::typedNumber(const QString &text) {
    // A field's text read as a number is read: blank is 0, a decimal with an optional sign,
    // fraction and exponent is its value (too large for a double: infinite), anything else is not one.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!decimal.match(trimmed).hasMatch())
        return std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const double v = QLocale::c().toDouble(trimmed, &ok);
    if (ok)
        return v;
    // The text already matched the pattern, so a failed conversion is taken as overflow: "1e999"
    // becomes infinity, which `committedValue` turns into the maximum.
    return trimmed.startsWith(QLatin1Char('-')) ? -std::numeric_limits<double>::infinity()
                                                : std::numeric_limits<double>::infinity();
}

QList<DpiLevels::Level> DpiLevels::levelsOf(const QJsonArray &groups) {
    QList<Level> levels;
    for (const QJsonValue &v : groups) {
        // An entry that is not an object still yields a level, with value 0 and invalid colours,
        // so list positions keep matching the definition.
        const QJsonObject group = v.toObject();
        levels << Level{number(group, "dpiValue").value_or(0),
                        QColor(group.value(QLatin1String("dpiColor")).toString()),
                        colorWithAlpha(group.value(QLatin1String("dpiBgColor")).toString())};
    }
    return levels;
}

bool DpiLevels::takeDefinition(const QJsonArray &groups, const QJsonObject &configuration) {
    if (configuration.isEmpty())
        return false;
    // Values taken from an earlier record are replaced too, and the current index and shown value
    // stay as they were until the next record or selection.
    m_levels = levelsOf(groups);
    m_configuration = configuration;
    m_marks = marksFor(configuration);
    if (!m_countTaken)
        m_count = number(configuration, "defaultCount").value_or(int(m_levels.size()));
    return true;
}

void DpiLevels::takeRecord(const MouseConfig &record) {
    // At least one level is counted, which keeps the upper bound `m_count - 1` below from going
    // negative. With a count of 4, an index of 7 becomes 3.
    m_count = std::max(record.dpi_count.value_or(m_count), 1);
    m_countTaken = true;
    m_current = std::min(std::max(record.dpi_index.value_or(0), 0), m_count - 1);
    for (int i = 0; i < MouseRules::kMaxDpiLevels && i < m_levels.size(); ++i) {
        const std::optional<int> v = record.*kLevelFields[i];
        if (v && *v != 0)
            m_levels[i].value = *v;
    }
    m_shownValue = valueAt(m_current, kMissingValue);
}

bool DpiLevels::followMouse(int level) {
    if (m_levels.isEmpty())
        return false;
    m_current = level;
    m_shownValue = valueAt(m_current, kMissingValue);
    return true;
}

void DpiLevels::drag(int value) {
    m_shownValue = std::max(value, minimum());
}

DpiLevels::Fields DpiLevels::select(int index) {
    m_current = index;
    m_shownValue = valueAt(index, kMissingValue);
    return Index;
}

DpiLevels::Fields DpiLevels::commit(double value) {
    const int v = committedValue(value, minimum(), maximum(), step());
    m_shownValue = v;
    // Without a current level only the shown value changes, and no list entry is touched.
    if (hasCurrent()) {
        m_levels[m_current].value = v;
        // The levels in use are sorted among themselves; the ones the mouse does not step through
        // keep their values, so that the current level stays one of those shown.
        const int shown = std::clamp(m_count, m_current + 1, int(m_levels.size()));
        // With values 400, 800, 1600, 3200, a count of 3 and level 0 committed at 2000, the first
        // three become 800, 1600, 2000, 3200 stays, and the current index becomes 2. Only values
        // move; colours stay at their positions.
        QList<int> sorted = values().mid(0, shown);
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < shown; ++i)
            m_levels[i].value = sorted[i];
        m_current = int(sorted.indexOf(v));
    }
    return Index | Values;
}

QString DpiLevels::restoreDefaults(const QJsonArray &groups, const QJsonObject &configuration) {
    if (groups.isEmpty())
        return QStringLiteral("mouseDPIGroups is empty or not loaded, cannot reset to defaults.");
    if (configuration.isEmpty())
        return QStringLiteral("mouseDPIInfo is not loaded, cannot reset to defaults.");
    m_levels = levelsOf(groups);
    m_count = number(configuration, "defaultCount").value_or(int(m_levels.size()));
    m_countTaken = true;
    // The check for empty groups above guarantees at least one level, so the upper bound is never
    // negative and the lookup below is valid.
    m_current = std::clamp(number(configuration, "defaultSelected").value_or(0), 0, int(m_levels.size()) - 1);
    m_shownValue = m_levels[m_current].value > 0 ? m_levels[m_current].value : minimum();
    return {};
}

MouseConfig DpiLevels::writtenInto(MouseConfig record, Fields fields) const {
    if (fields & Index)
        record.dpi_index = m_current;
    if (fields & Count)
        record.dpi_count = m_count;
    // Levels beyond the count are written as well; record fields with no matching level keep what
    // they had.
    if (fields & Values)
        for (int i = 0; i < MouseRules::kMaxDpiLevels && i < m_levels.size(); ++i)
            record.*kLevelFields[i] = m_levels[i].value;
    return record;
}

QList<int> DpiLevels::values() const {
    QList<int> values;
    for (const Level &level : m_levels)
        values << level.value;
    return values;
}

int DpiLevels::minimum() const {
    return number(m_configuration, "min").value_or(kFallback.low);
}

int DpiLevels::maximum() const {
    // Never below the minimum, because `std::clamp` in `committedValue` requires ordered bounds.
    return std::max(number(m_configuration, "max").value_or(kFallback.high), minimum());
}

int DpiLevels::step() const {
    const int step = number(m_configuration, "dpi_step").value_or(MouseRules::kFallbackDpiStep);
    return step > 0 ? step : MouseRules::kFallbackDpiStep;
}

QList<int> DpiLevels::drawnMarks() const {
    QList<int> marks;
    // Made-up marks can span the whole fallback range, so they are also cut to the configured one
    // below.
    if (!m_configuration.contains(QLatin1String("min")) || !m_configuration.contains(QLatin1String("max")))
        return marks;
    const int min = minimum();
    const int max = maximum();
    for (int m : m_marks)
        if (m >= min && m <= max)
            marks << m;
    return marks;
}

int DpiLevels::valueAt(int index, int missing) const {
    return index >= 0 && index < m_levels.size() ? m_levels[index].value : missing;
}

} // namespace kv20
