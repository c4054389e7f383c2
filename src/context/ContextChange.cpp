/*
 * Compares two states of a record and keeps the differences: one bit per settings field, or a list
 * of button positions. A bit's number is the field's place in MouseConfig::fields(), and the
 * queries look a field up in that same table.
 */
#include "context/ContextChange.h"

#include <algorithm>

namespace kv20 {

ContextChange ContextChange::settings(const std::optional<MouseConfig> &before,
                                      const std::optional<MouseConfig> &after) {
    ContextChange change;
    change.m_record = Record::Settings;
    const auto &fields = MouseConfig::fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto member = fields[i].member;
        // Two missing records set every bit as well. The mask has 32 bits, so the table must not
        // outgrow it.
        if (!before || !after || (*before).*member != (*after).*member)
            change.m_fields |= 1u << i;
    }
    return change;
}

ContextChange ContextChange::keys(const QList<MouseKey> &before, const QList<MouseKey> &after) {
    ContextChange change;
    change.m_record = Record::Keys;
    change.m_resized = before.size() != after.size();
    const qsizetype count = std::max(before.size(), after.size());
    for (qsizetype i = 0; i < count; ++i) {
        // Five buttons cut to the first three, unchanged, give positions 3 and 4. The bounds are
        // tested first, so at() stays inside both lists.
        if (i >= before.size() || i >= after.size() || before.at(i) != after.at(i))
            change.m_buttons.append(int(i));
    }
    return change;
}

bool ContextChange::touches(std::optional<int> MouseConfig::*field) const {
    if (m_record != Record::Settings)
        return false;
    const auto &fields = MouseConfig::fields();
    const auto found =
        std::find_if(fields.begin(), fields.end(), [field](const MouseConfig::Field &f) { return f.member == field; });
    // A field that the table does not list counts as untouched.
    return found != fields.end() && (m_fields & (1u << (found - fields.begin())));
}

bool ContextChange::touchesAny(std::initializer_list<std::optional<int> MouseConfig::*> fields) const {
    return std::any_of(fields.begin(), fields.end(), [this](auto field) { return touches(field); });
}

bool ContextChange::touchesDpiLevels() const {
    return touchesAny({&MouseConfig::dpi_index, &MouseConfig::dpi_flag, &MouseConfig::dpi_count,
                       &MouseConfig::dpi1_value, &MouseConfig::dpi2_value, &MouseConfig::dpi3_value,
                       &MouseConfig::dpi4_value, &MouseConfig::dpi5_value, &MouseConfig::dpi6_value});
}

} // namespace kv20
