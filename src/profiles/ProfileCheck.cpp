/*
 * Finds the first thing that keeps a profile from being imported or written to the mouse, and
 * describes it as a Problem; an empty result means it passed. A raw JSON record goes through name,
 * buttons and settings in turn, while an already typed Profile goes through the shorter
 * loadProblem(). In the JSON path presence and type are tested before values, because the later
 * steps read members with conversions that turn a wrong type into 0. The only state is the pair of
 * DPI limits, which affects the settings ranges alone.
 */
#include "profiles/ProfileCheck.h"

#include "device/Wire.h"
#include "profiles/ProfileNames.h"
#include "protocol/Macro.h"
#include "protocol/MouseConfig.h"
#include "protocol/MouseRules.h"
#include "protocol/WireRange.h"

#include <QJsonArray>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kv20 {

namespace {

using Problem = ProfileCheck::Problem;
using Kind = Problem::Kind;

// Sixteen significant digits keep whole numbers below 10^16 out of exponent form: 1234567 stays
// "1234567", where the default precision of six would give "1.23457e+06".
QString numberText(double d) {
    return QString::number(d, 'g', 16);
}

Problem problem(Kind kind, const QString &field) {
    Problem p;
    p.kind = kind;
    p.field = field;
    return p;
}

Problem wrongType(const QString &field, const char *type) {
    Problem p = problem(Kind::WrongType, field);
    p.type = QString::fromLatin1(type);
    return p;
}

// A member that must be a whole number: what is wrong with it, if anything.
std::optional<Problem> wholeNumberProblem(const QJsonValue &v, const QString &field) {
    // Absence has to be tested first, since an undefined value is not a double either and would be
    // reported as a wrong type. A JSON null is not undefined, so it does count as a wrong type.
    if (v.isUndefined())
        return problem(Kind::Missing, field);
    if (!v.isDouble())
        return wrongType(field, "number");
    // 3.0 passes and 2.5 is reported. Infinity equals its own floor, hence the separate isfinite
    // test.
    if (const double d = v.toDouble(); d != std::floor(d) || !std::isfinite(d)) {
        Problem p = problem(Kind::NotWhole, field);
        p.value = numberText(d);
        return p;
    }
    return std::nullopt;
}

// Takes the value as a double so that a number too large for an int is still reported as it stands
// in the record.
Problem outside(const QString &field, double value, int low, int high) {
    Problem p = problem(Kind::Outside, field);
    p.value = numberText(value);
    p.low = low;
    p.high = high;
    return p;
}

// What the left button does out of the factory, and always: a mouse without it cannot be used to
// undo the change.
KeyAction leftButtonFunction() {
    // Button 0 must have a factory action in MouseRules, since the result is dereferenced
    // directly.
    return *MouseRules::factoryAction(0);
}

QString actionText(const KeyAction &a) {
    return QStringLiteral("%1,%2,%3,%4").arg(a.type).arg(a.code1).arg(a.code2).arg(a.code3);
}

// Held and expected action are put into the same "type,code1,code2,code3" form, so the message can
// set one against the other.
std::optional<Problem> leftButtonProblem(const QString &entry, const KeyAction &held) {
    if (held == leftButtonFunction())
        return std::nullopt;
    Problem p = problem(Kind::LeftButton, entry);
    p.value = actionText(held);
    p.expected = actionText(leftButtonFunction());
    return p;
}

// What a button of the six may hold, its members being whole numbers: a kind of function the mouse
// knows, codes that are bytes, and for a macro one of its places and a playback mode.
std::optional<Problem> actionProblem(const QString &entry, const QJsonObject &key) {
    // An absent or non-numeric member would read as 0 here, so keysProblem() calls this only after
    // it has checked the members' types.
    const auto number = [&key](const char *name) { return key.value(QLatin1String(name)).toDouble(); };
    const auto field = [&entry](const char *name) { return entry + QLatin1Char('.') + QLatin1String(name); };
    const double type = number("type");
    // The bounds come before the cast because converting a double outside the range of int is
    // undefined. A type of 3e9 therefore ends here as unknown, without reaching isKnownType().
    if (type < INT_MIN || type > INT_MAX || !KeyAction::isKnownType(int(type))) {
        Problem p = problem(Kind::UnknownType, field("type"));
        p.value = numberText(type);
        return p;
    }
    // Clamping to one step beyond a byte on either side keeps the cast defined and leaves a bad
    // code bad: 70000 becomes 256 and fails, while the Problem still carries 70000.
    for (const char *code : {"code1", "code2", "code3"})
        if (!WireRange::kByte.contains(int(std::clamp(number(code), -1.0, 256.0))))
            return outside(field(code), number(code), WireRange::kByte.low, WireRange::kByte.high);
    // Only the type decides whether this is a macro, so the codes are left at 0. The byte check
    // above has already ruled out a negative code1, which leaves just the upper bound to test:
    // with 32 places, 31 passes and 32 is outside 0-31.
    if (KeyAction{int(type), 0, 0, 0}.isMacro()) {
        if (number("code1") >= MouseRules::kMaxMacros)
            return outside(field("code1"), number("code1"), 0, MouseRules::kMaxMacros - 1);
        if (!Macro::isPlaybackMode(int(number("code3")))) {
            Problem p = problem(Kind::UnknownMode, field("code3"));
            p.value = numberText(number("code3"));
            return p;
        }
    }
    return std::nullopt;
}

// The members of a MouseKey, in stored order, and whether each is a text.
constexpr std::pair<const char *, bool> kKeyMembers[] = {{"index", false}, {"keyValue", false}, {"keyName", true},
                                                         {"lang", true},   {"type", false},     {"code1", false},
                                                         {"code2", false}, {"code3", false}};

} // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a Kind is added. The return after it gives an empty key for a value outside the enum.
QString ProfileCheck::Problem::textKey() const {
    switch (kind) {
    case Kind::Missing:
        return QStringLiteral("importFieldMissing");
    case Kind::WrongType:
        return QStringLiteral("importFieldType");
    case Kind::NotWhole:
        return QStringLiteral("importFieldNotWhole");
    case Kind::Outside:
        return QStringLiteral("importFieldOutside");
    case Kind::OutOfPlace:
        return QStringLiteral("importKeyOutOfPlace");
    case Kind::Blank:
        return QStringLiteral("importNameBlank");
    case Kind::Length:
        return QStringLiteral("importNameLength");
    case Kind::Character:
        return QStringLiteral("importNameCharacter");
    case Kind::UnknownType:
        return QStringLiteral("importKeyType");
    case Kind::UnknownMode:
        return QStringLiteral("importMacroMode");
    case Kind::LeftButton:
        return QStringLiteral("importLeftButton");
    }
    return {};
}

// Fills every placeholder whatever the kind, leaving unused ones empty or "0". Both "min" and
// "position" come from low, because OutOfPlace stores the expected position there.
QHash<QString, QString> ProfileCheck::Problem::values() const {
    return {{QStringLiteral("field"), field},
            {QStringLiteral("value"), value},
            {QStringLiteral("type"), type},
            {QStringLiteral("min"), QString::number(low)},
            {QStringLiteral("max"), QString::number(high)},
            {QStringLiteral("position"), QString::number(low)},
            {QStringLiteral("expected"), expected}};
}

ProfileCheck ProfileCheck::forDpiConfig(const QJsonObject &dpiConfig) {
    ProfileCheck check;
    const MouseRules::Range dpi = MouseRules::dpiRange(dpiConfig);
    check.m_dpiMin = dpi.low;
    check.m_dpiMax = dpi.high;
    return check;
}

// Any name not listed counts as required, so a field added to MouseConfig::fields() makes records
// without it fail until it is named here.
bool ProfileCheck::isRequired(const QString &field) {
    return field != QLatin1String("dpi_flag") && field != QLatin1String("light_mode") &&
           field != QLatin1String("move_light_flag");
}

std::optional<std::pair<int, int>> ProfileCheck::range(const QString &field, const QJsonObject &config) const {
    // The current level is one of the levels in use; a count that is itself wrong is reported on
    // its own, and the index is held against all six levels meanwhile.
    const double count = config.value(QLatin1String("dpi_count")).toDouble(MouseRules::kMaxDpiLevels);
    // A count of 4 is passed on as it is, while 2.5, 0 or anything above kMaxDpiLevels falls back
    // to kMaxDpiLevels. The int cast below is reached only for a whole count in range.
    const bool usable = count == std::floor(count) && count >= 1 && count <= MouseRules::kMaxDpiLevels;
    const auto limits =
        MouseRules::settingsRange(field, {m_dpiMin, m_dpiMax}, usable ? int(count) : MouseRules::kMaxDpiLevels);
    if (!limits)
        return std::nullopt;
    return std::pair{limits->low, limits->high};
}

// Has to see the raw record: Profile::fromJson() accepts missing and mistyped members, after which
// they can no longer be told from real values.
std::optional<ProfileCheck::Problem> ProfileCheck::firstProblem(const QJsonObject &profileData) const {
    if (auto found = nameProblem(profileData.value(QLatin1String("name"))))
        return found;
    if (auto found = keysProblem(profileData.value(QLatin1String("mouseKeys"))))
        return found;
    return settingsProblem(profileData.value(QLatin1String("defaultConfig")));
}

std::optional<ProfileCheck::Problem> ProfileCheck::nameProblem(const QJsonValue &name) {
    const QString field = QStringLiteral("name");
    if (name.isUndefined())
        return problem(Kind::Missing, field);
    if (!name.isString())
        return wrongType(field, "string");
    const auto found = ProfileNames::nameProblem(name.toString());
    if (!found)
        return std::nullopt;
    using Rule = ProfileNames::NameProblem::Rule;
    // ProfileNames tests for a blank name before its length, so an empty name arrives as Blank and
    // Length means a name longer than kMaxLength.
    switch (found->rule) {
    case Rule::Blank:
        return problem(Kind::Blank, field);
    case Rule::Length: {
        Problem p = problem(Kind::Length, field);
        p.value = QString::number(found->length);
        p.low = 1;
        p.high = ProfileNames::kMaxLength;
        return p;
    }
    case Rule::Character: {
        Problem p = problem(Kind::Character, field);
        p.value = found->characterText();
        return p;
    }
    }
    return std::nullopt;
}

std::optional<ProfileCheck::Problem> ProfileCheck::loadProblem(const Profile &profile) {
    // Must come first, because the next check indexes mouseKeys[0]. The size is also the first
    // missing position: with four entries, 0 to 3 exist and mouseKeys[4] is reported.
    if (profile.mouseKeys.size() < wire::kButtons)
        return problem(Kind::Missing, QStringLiteral("mouseKeys[%1]").arg(profile.mouseKeys.size()));
    if (auto found = leftButtonProblem(QStringLiteral("mouseKeys[0]"), profile.mouseKeys[0].action))
        return found;
    if (const auto misfit = WireRange::keysMisfit(profile.mouseKeys))
        return outside(misfit->field, misfit->value, misfit->range.low, misfit->range.high);
    // The field of a settings misfit gets the record's name in front, while that of a button
    // misfit is used as the whole path.
    if (const auto misfit = WireRange::settingsMisfit(profile.defaultConfig))
        return outside(QStringLiteral("defaultConfig.") + misfit->field, misfit->value, misfit->range.low,
                       misfit->range.high);
    return std::nullopt;
}

std::optional<ProfileCheck::Problem> ProfileCheck::keysProblem(const QJsonValue &mouseKeys) const {
    const QString list = QStringLiteral("mouseKeys");
    if (mouseKeys.isUndefined())
        return problem(Kind::Missing, list);
    if (!mouseKeys.isArray())
        return wrongType(list, "array");
    const QJsonArray keys = mouseKeys.toArray();
    // Entries past the six buttons stay in the profile (and may have a hotspot), so they are held
    // to the same shape.
    const qsizetype entries = std::max<qsizetype>(keys.size(), wire::kButtons);
    // Runs at least kButtons times, so a short list meets its first absent position and reports it
    // as Missing, and a list of ten has all ten entries checked.
    for (qsizetype i = 0; i < entries; ++i) {
        const QString entry = QStringLiteral("mouseKeys[%1]").arg(i);
        if (i >= keys.size())
            return problem(Kind::Missing, entry);
        if (!keys[i].isObject())
            return wrongType(entry, "object");
        const QJsonObject key = keys[i].toObject();
        for (const auto &[name, isText] : kKeyMembers) {
            const QString field = entry + QLatin1Char('.') + QLatin1String(name);
            const QJsonValue v = key.value(QLatin1String(name));
            // Texts need only be present and be strings; an empty keyName or lang passes.
            if (isText) {
                if (v.isUndefined())
                    return problem(Kind::Missing, field);
                if (!v.isString())
                    return wrongType(field, "string");
            } else if (auto found = wholeNumberProblem(v, field)) {
                return found;
            }
        }
        // A switch writes the entry at position n into button n; the pages find button n by index.
        if (const double index = key.value(QLatin1String("index")).toDouble(); index != double(i)) {
            Problem p = problem(Kind::OutOfPlace, entry + QStringLiteral(".index"));
            p.value = numberText(index);
            p.low = int(i);
            return p;
        }
        // Only the six buttons reach the mouse; the entries past them stay in the profile unsent.
        if (i >= wire::kButtons)
            continue;
        if (auto found = actionProblem(entry, key))
            return found;
        // Comes after actionProblem(), which has confined the type to int and the codes to bytes,
        // so toInt() returns them exactly instead of falling back to 0.
        if (i == 0) {
            const auto code = [&key](const char *name) { return key.value(QLatin1String(name)).toInt(); };
            if (auto found = leftButtonProblem(entry, {code("type"), code("code1"), code("code2"), code("code3")}))
                return found;
        }
    }
    return std::nullopt;
}

// Walks the known fields, not the record's members, so a member with an unknown name is not
// reported; Profile::fromJson() keeps it among the extras.
std::optional<ProfileCheck::Problem> ProfileCheck::settingsProblem(const QJsonValue &defaultConfig) const {
    const QString record = QStringLiteral("defaultConfig");
    if (defaultConfig.isUndefined())
        return problem(Kind::Missing, record);
    if (!defaultConfig.isObject())
        return wrongType(record, "object");
    const QJsonObject config = defaultConfig.toObject();
    for (const auto &f : MouseConfig::fields()) {
        const QString name = QLatin1String(f.name);
        const QJsonValue v = config.value(name);
        // An optional field may be absent, but once present it is held to the same type and range
        // checks as the others.
        if (v.isUndefined() && !isRequired(name))
            continue;
        const QString field = record + QLatin1Char('.') + name;
        if (auto found = wholeNumberProblem(v, field))
            return found;
        // The whole config goes along because a limit can depend on another member, dpi_count. A
        // field without a known range only has to be a whole number. Both ends are allowed: with
        // limits 200 and 8000, 8000 passes and 8001 is reported.
        if (const auto limits = range(name, config)) {
            const double d = v.toDouble();
            if (d < limits->first || d > limits->second)
                return outside(field, d, limits->first, limits->second);
        }
    }
    return std::nullopt;
}

} // namespace kv20
