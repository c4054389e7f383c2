#pragma once

#include "protocol/KeyAction.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kv20 {

// One assignable function of a key table: its name (display text or translation key), the key-code
// name `code` (keys.json only, never read), a translation key `lang`, a description `desc`, and the
// key action it stands for.
struct KeyEntry {
    QString name;
    QString code;
    QString lang;
    QString desc;
    KeyAction action;

    static KeyEntry fromJson(const QJsonObject &object);

    bool operator==(const KeyEntry &) const = default;
};

// A titled group of entries. `name` is the translation key of the title (newKeyInfos.json only).
struct KeyGroup {
    QString type;
    QString name;
    bool show = true;
    QString lang;
    QList<KeyEntry> keycodes;
};

struct KeySection {
    QString lang;
    QList<KeyGroup> list;

    // The first entry, groups in order and entries in order, holding exactly this action.
    const KeyEntry *find(const KeyAction &action) const;
    QList<KeyEntry> entries() const;
};

using TranslateFn = std::function<QString(const QString &)>;

// The packaged key tables, read once from the program's resources: the "system" list of keys.json
// (names the device context uses) and the "systemKey", "Keyboard" and "Other" sections of
// newKeyInfos.json (what the palettes offer).
class KeyTables {
public:
    static const KeyTables &instance();

    // False when either file is missing or malformed; the sections are then empty.
    bool isLoaded() const { return m_loaded; }

    const KeySection &system() const { return m_system; }
    const KeySection &systemKey() const { return m_systemKey; }
    const KeySection &keyboard() const { return m_keyboard; }
    const KeySection &other() const { return m_other; }

    // Platform key code (W3C UI Events `code`) → HID keyboard-page usage, and → short key label.
    static const QHash<QString, int> &webCodeUsages();
    static const QHash<QString, QString> &webCodeLabels();

private:
    KeyTables();

    bool m_loaded = false;
    KeySection m_system;
    KeySection m_systemKey;
    KeySection m_keyboard;
    KeySection m_other;
};

// Display name of a key action read from the device; possibly empty. `names` is the names list the
// device context passes (see systemNamesList).
QString keyActionName(const QList<KeyEntry> &names, const KeyAction &action, const TranslateFn &translate);

// Every entry of every group of keys.json's "system" list, with the name of each entry that has a
// `lang` replaced by the translation of that `lang`.
QList<KeyEntry> systemNamesList(const TranslateFn &translate);

// HID usage of a platform key code; nothing for a code the mouse cannot send.
std::optional<int> webCodeToUsage(const QString &code);

// Short label of a platform key code; empty for a code without one.
QString webCodeToLabel(const QString &code);

} // namespace kv20
