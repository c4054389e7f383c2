#pragma once

#include "protocol/MouseConfig.h"
#include "protocol/MouseKey.h"

#include <QList>
#include <QMetaType>

#include <optional>

namespace kv20 {

// What one change of the published state touched: which record, and in it which fields of the
// settings record or which buttons of the key list. The device context announces it with `changed`
// after the record's own signal, so that a view redraws what changed and leaves the rest alone.
class ContextChange {
public:
    enum class Record { Settings, Keys };

    // The fields of the settings record that differ between `before` and `after`; a record that
    // appears or goes away changes every field.
    static ContextChange settings(const std::optional<MouseConfig> &before, const std::optional<MouseConfig> &after);
    // The buttons whose entry differs between `before` and `after`; a button that is in one list
    // and not in the other changed too.
    static ContextChange keys(const QList<MouseKey> &before, const QList<MouseKey> &after);

    Record record() const { return m_record; }
    // Whether the settings field changed; false for a change of the key list.
    bool touches(std::optional<int> MouseConfig::*field) const;
    // Whether any of these settings fields changed.
    bool touchesAny(std::initializer_list<std::optional<int> MouseConfig::*> fields) const;
    // Whether any field of the DPI levels changed: the selected level, which levels are on, how
    // many, and their values.
    bool touchesDpiLevels() const;
    // The buttons whose entry changed, by position, in ascending order; empty for a settings change.
    const QList<int> &buttons() const { return m_buttons; }
    // Whether the number of buttons changed (the whole list is new, not one assignment).
    bool resized() const { return m_resized; }

private:
    Record m_record = Record::Settings;
    quint32 m_fields = 0; // bit i: MouseConfig::fields()[i]
    QList<int> m_buttons;
    bool m_resized = false;
};

} // namespace kv20

Q_DECLARE_METATYPE(kv20::ContextChange)
