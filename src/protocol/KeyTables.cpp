/*
 * Supplies names for button actions and translates web key codes such as "KeyA" into usages and
 * short labels. The action names come from sections of two packaged JSON files, read once when
 * KeyTables::instance is first called and constant from then on; a file that cannot be read is
 * logged and leaves its sections empty. keyActionName searches those sections, then builds a name
 * from modifier bits or a macro position, and last tries the list its caller passes, which
 * systemNamesList can provide. The web code maps are built in and do not depend on the files.
 */
#include "protocol/KeyTables.h"

#include "device/Wire.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStringList>

// Only declared here; the category itself is defined in CommandChannel.cpp. Both stand outside the
// namespace so that they name the same function.
Q_DECLARE_LOGGING_CATEGORY(lcProtocol)

static void initDataResources() {
    // Q_INIT_RESOURCE declares an external function, so it has to be used outside any namespace;
    // inside kv20 it would look for a name that does not exist. The explicit call matters when the
    // resources are linked in from a static library, where they may not register themselves.
    Q_INIT_RESOURCE(kv20data);
}

namespace kv20 {

namespace {

std::optional<QJsonObject> readResourceObject(const QString &fileName) {
    // Has to come before the open: paths under ":/data/" are found only once the resources are
    // registered.
    initDataResources();
    QFile file(QStringLiteral(":/data/") + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcProtocol).noquote() << QStringLiteral("no packaged key table ") + fileName;
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // False for text that does not parse and also for valid JSON whose top level is an array; in
    // the second case the logged parse error reports no error.
    if (!doc.isObject()) {
        qCWarning(lcProtocol).noquote() << QStringLiteral("malformed key table ") + fileName + QStringLiteral(": ")
                                        << error.errorString();
        return std::nullopt;
    }
    return doc.object();
}

KeyGroup groupFromJson(const QJsonObject &o) {
    KeyGroup group;
    group.type = o.value(QLatin1String("type")).toString();
    group.name = o.value(QLatin1String("name")).toString();
    // "show" is 1 in some sections and true in others.
    const QJsonValue show = o.value(QLatin1String("show"));
    // A group without "show" is shown. The way through QVariant accepts 1 as well as true, whereas
    // QJsonValue::toBool would turn the number 1 into false.
    group.show = show.isUndefined() || show.toVariant().toBool();
    group.lang = o.value(QLatin1String("lang")).toString();
    const QJsonArray keycodes = o.value(QLatin1String("keycodes")).toArray();
    for (const QJsonValue &entry : keycodes)
        group.keycodes.append(KeyEntry::fromJson(entry.toObject()));
    return group;
}

// A missing or mistyped section arrives here as an empty object and gives a section without
// groups, in which find matches nothing.
KeySection sectionFromJson(const QJsonObject &o) {
    KeySection section;
    section.lang = o.value(QLatin1String("lang")).toString();
    const QJsonArray list = o.value(QLatin1String("list")).toArray();
    for (const QJsonValue &group : list)
        section.list.append(groupFromJson(group.toObject()));
    return section;
}

// Without a translate function the key itself is returned, so callers get some text either way.
QString translated(const TranslateFn &translate, const QString &key) {
    return translate ? translate(key) : key;
}

} // namespace

// The action fields have to be JSON numbers: toInt gives 0 for a missing field and for a number
// written as a string, with no message.
KeyEntry KeyEntry::fromJson(const QJsonObject &o) {
    KeyEntry e;
    e.name = o.value(QLatin1String("name")).toString();
    e.code = o.value(QLatin1String("code")).toString();
    e.lang = o.value(QLatin1String("lang")).toString();
    e.desc = o.value(QLatin1String("desc")).toString();
    e.action.type = o.value(QLatin1String("type")).toInt();
    e.action.code1 = o.value(QLatin1String("code1")).toInt();
    e.action.code2 = o.value(QLatin1String("code2")).toInt();
    e.action.code3 = o.value(QLatin1String("code3")).toInt();
    return e;
}

// All four numbers of the action have to match. Groups and entries are searched in file order and
// the first match wins, so a later duplicate is never returned. The pointer leads into this
// section's own list and holds only while the section lives unchanged, which for the tables of
// instance() is until the program ends.
const KeyEntry *KeySection::find(const KeyAction &action) const {
    for (const KeyGroup &group : list)
        for (const KeyEntry &entry : group.keycodes)
            if (entry.action == action)
                return &entry;
    return nullptr;
}

// Takes in the groups whose `show` is false as well. The entries are copies, so systemNamesList
// can rewrite their names without altering the shared tables.
QList<KeyEntry> KeySection::entries() const {
    QList<KeyEntry> all;
    for (const KeyGroup &group : list)
        all.append(group.keycodes);
    return all;
}

// The two files are read independently, so one can fail while the sections of the other still
// fill. m_loaded is true only when both gave a JSON object; it does not tell whether the sections
// inside were present.
KeyTables::KeyTables() {
    const auto keys = readResourceObject(QStringLiteral("keys.json"));
    const auto infos = readResourceObject(QStringLiteral("newKeyInfos.json"));
    if (keys)
        m_system = sectionFromJson(keys->value(QLatin1String("system")).toObject());
    if (infos) {
        m_systemKey = sectionFromJson(infos->value(QLatin1String("systemKey")).toObject());
        m_keyboard = sectionFromJson(infos->value(QLatin1String("Keyboard")).toObject());
        m_other = sectionFromJson(infos->value(QLatin1String("Other")).toObject());
    }
    m_loaded = keys && infos;
}

// Built on the first call, and just once even if several threads arrive together, as the language
// guarantees for a local static.
const KeyTables &KeyTables::instance() {
    static const KeyTables tables;
    return tables;
}

// Several codes can share a usage: MetaLeft and OSLeft both give 227, Comma and NumpadComma both
// give 54. The map therefore has no unique way back from usage to code.
const QHash<QString, int> &KeyTables::webCodeUsages() {
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t{
            {QStringLiteral("Digit0"), 39},
            {QStringLiteral("Enter"), 40},
            {QStringLiteral("Escape"), 41},
            {QStringLiteral("Backspace"), 42},
            {QStringLiteral("Tab"), 43},
            {QStringLiteral("Space"), 44},
            {QStringLiteral("Minus"), 45},
            {QStringLiteral("Equal"), 46},
            {QStringLiteral("BracketLeft"), 47},
            {QStringLiteral("BracketRight"), 48},
            {QStringLiteral("Backslash"), 49},
            {QStringLiteral("Semicolon"), 51},
            {QStringLiteral("Quote"), 52},
            {QStringLiteral("Backquote"), 53},
            {QStringLiteral("Comma"), 54},
            {QStringLiteral("Period"), 55},
            {QStringLiteral("Slash"), 56},
            {QStringLiteral("CapsLock"), 57},
            {QStringLiteral("PrintScreen"), 70},
            {QStringLiteral("ScrollLock"), 71},
            {QStringLiteral("Pause"), 72},
            {QStringLiteral("Insert"), 73},
            {QStringLiteral("Home"), 74},
            {QStringLiteral("PageUp"), 75},
            {QStringLiteral("Delete"), 76},
            {QStringLiteral("End"), 77},
            {QStringLiteral("PageDown"), 78},
            {QStringLiteral("ArrowRight"), 79},
            {QStringLiteral("ArrowLeft"), 80},
            {QStringLiteral("ArrowDown"), 81},
            {QStringLiteral("ArrowUp"), 82},
            {QStringLiteral("NumLock"), 83},
            {QStringLiteral("NumpadDivide"), 84},
            {QStringLiteral("NumpadMultiply"), 85},
            {QStringLiteral("NumpadSubtract"), 86},
            {QStringLiteral("NumpadAdd"), 87},
            {QStringLiteral("NumpadEnter"), 88},
            {QStringLiteral("Numpad0"), 98},
            {QStringLiteral("NumpadDecimal"), 99},
            {QStringLiteral("ContextMenu"), 101},
            {QStringLiteral("NumpadEqual"), 103},
            {QStringLiteral("Help"), 117},
            {QStringLiteral("IntlRo"), 135},
            {QStringLiteral("IntlYen"), 137},
            {QStringLiteral("AudioVolumeMute"), 168},
            {QStringLiteral("AudioVolumeUp"), 169},
            {QStringLiteral("AudioVolumeDown"), 170},
            {QStringLiteral("ControlLeft"), 224},
            {QStringLiteral("ShiftLeft"), 225},
            {QStringLiteral("AltLeft"), 226},
            {QStringLiteral("MetaLeft"), 227},
            {QStringLiteral("OSLeft"), 227},
            {QStringLiteral("ControlRight"), 228},
            {QStringLiteral("ShiftRight"), 229},
            {QStringLiteral("AltRight"), 230},
            {QStringLiteral("MetaRight"), 231},
            {QStringLiteral("OSRight"), 231},
            // The numeric keypad's comma sends the main comma key's usage.
            {QStringLiteral("NumpadComma"), 54},
        };
        // Runs from KeyA = 4 to KeyZ = 29.
        for (int i = 0; i < 26; ++i)
            t.insert(QStringLiteral("Key") + QChar(u'A' + i), 4 + i);
        // Digit1 to Digit9 become 30 to 38 and Numpad1 to Numpad9 become 89 to 97. Zero follows
        // nine in both rows, so Digit0 (39) and Numpad0 (98) do not fit the formula and stand in
        // the table above.
        for (int i = 1; i <= 9; ++i) {
            t.insert(QStringLiteral("Digit") + QString::number(i), 29 + i);
            t.insert(QStringLiteral("Numpad") + QString::number(i), 88 + i);
        }
        // The function keys lie in two separate runs: F1 to F12 are 58 to 69, F13 to F24 are 104
        // to 115.
        for (int i = 1; i <= 12; ++i) {
            t.insert(QStringLiteral("F") + QString::number(i), 57 + i);
            t.insert(QStringLiteral("F") + QString::number(12 + i), 103 + i);
        }
        return t;
    }();
    return table;
}

// Left and right modifiers get the same label, so a label does not identify a code. These texts
// are fixed and do not pass through translation.
const QHash<QString, QString> &KeyTables::webCodeLabels() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t{
            {QStringLiteral("Comma"), QStringLiteral(", <")},
            {QStringLiteral("NumpadComma"), QStringLiteral(", <")},
            {QStringLiteral("Period"), QStringLiteral(". >")},
            {QStringLiteral("Semicolon"), QStringLiteral("; :")},
            {QStringLiteral("Quote"), QStringLiteral("' \"")},
            {QStringLiteral("BracketLeft"), QStringLiteral("[ {")},
            {QStringLiteral("BracketRight"), QStringLiteral("] }")},
            {QStringLiteral("Backspace"), QStringLiteral("BACKSPACE")},
            {QStringLiteral("Backquote"), QStringLiteral("`")},
            {QStringLiteral("Slash"), QStringLiteral("/ ?")},
            {QStringLiteral("Backslash"), QStringLiteral("\\ |")},
            {QStringLiteral("Minus"), QStringLiteral("- _")},
            {QStringLiteral("Equal"), QStringLiteral("= +")},
            {QStringLiteral("IntlRo"), QStringLiteral("/")},
            {QStringLiteral("AltLeft"), QStringLiteral("ALT")},
            {QStringLiteral("AltRight"), QStringLiteral("ALT")},
            {QStringLiteral("CapsLock"), QStringLiteral("CAPS")},
            {QStringLiteral("ControlLeft"), QStringLiteral("CTRL")},
            {QStringLiteral("ControlRight"), QStringLiteral("CTRL")},
            {QStringLiteral("MetaLeft"), QStringLiteral("WIN")},
            {QStringLiteral("MetaRight"), QStringLiteral("WIN")},
            {QStringLiteral("OSLeft"), QStringLiteral("WIN")},
            {QStringLiteral("OSRight"), QStringLiteral("WIN")},
            {QStringLiteral("ShiftLeft"), QStringLiteral("SHIFT")},
            {QStringLiteral("ShiftRight"), QStringLiteral("SHIFT")},
            {QStringLiteral("ContextMenu"), QStringLiteral("MENU")},
            {QStringLiteral("Enter"), QStringLiteral("ENTER")},
            {QStringLiteral("Space"), QStringLiteral("SPACE")},
            {QStringLiteral("Tab"), QStringLiteral("TAB")},
            {QStringLiteral("Delete"), QStringLiteral("DEL")},
            {QStringLiteral("End"), QStringLiteral("END")},
            {QStringLiteral("Help"), QStringLiteral("Help")},
            {QStringLiteral("Home"), QStringLiteral("HOME")},
            {QStringLiteral("Insert"), QStringLiteral("INS")},
            {QStringLiteral("PageDown"), QStringLiteral("PGDN")},
            {QStringLiteral("PageUp"), QStringLiteral("PGUP")},
            {QStringLiteral("ArrowDown"), QStringLiteral("↓")},
            {QStringLiteral("ArrowLeft"), QStringLiteral("←")},
            {QStringLiteral("ArrowRight"), QStringLiteral("→")},
            {QStringLiteral("ArrowUp"), QStringLiteral("↑")},
            {QStringLiteral("Escape"), QStringLiteral("ESC")},
            {QStringLiteral("PrintScreen"), QStringLiteral("PR")},
            {QStringLiteral("ScrollLock"), QStringLiteral("SC")},
            {QStringLiteral("Pause"), QStringLiteral("PS")},
            {QStringLiteral("AudioVolumeUp"), QStringLiteral("Vol+")},
            {QStringLiteral("AudioVolumeDown"), QStringLiteral("Vol-")},
            {QStringLiteral("AudioVolumeMute"), QStringLiteral("Mute")},
            {QStringLiteral("NumLock"), QStringLiteral("N.Lck")},
            {QStringLiteral("NumpadAdd"), QStringLiteral("+")},
            {QStringLiteral("NumpadDecimal"), QStringLiteral(".")},
            {QStringLiteral("NumpadDivide"), QStringLiteral("÷")},
            {QStringLiteral("NumpadEnter"), QStringLiteral("N.Ent")},
            {QStringLiteral("NumpadEqual"), QStringLiteral("=")},
            {QStringLiteral("NumpadMultiply"), QStringLiteral("×")},
            {QStringLiteral("NumpadSubtract"), QStringLiteral("-")},
        };
        for (int i = 0; i < 26; ++i)
            t.insert(QStringLiteral("Key") + QChar(u'A' + i), QString(QChar(u'A' + i)));
        // Digits show the symbol Shift gives on that key of a US keyboard.
        const QString shifted = QStringLiteral(")!@#$%^&*(");
        // The string of symbols begins with the one for 0, so the digit is its own index: Digit0
        // gives "0 )", Digit1 gives "1 !", and Numpad1 gives "Num 1".
        for (int i = 0; i <= 9; ++i) {
            const QString digit = QString::number(i);
            t.insert(QStringLiteral("Digit") + digit, digit + QLatin1Char(' ') + shifted.at(i));
            t.insert(QStringLiteral("Numpad") + digit, QStringLiteral("Num ") + digit);
        }
        // F14 to F24 have a usage but no label.
        for (int i = 1; i <= 13; ++i)
            t.insert(QStringLiteral("F") + QString::number(i), QStringLiteral("F") + QString::number(i));
        return t;
    }();
    return table;
}

// The order of the steps decides the name: an exact entry in the tables comes before a name put
// together from the codes, and `names` is asked last. Names from systemKey and other are treated
// as translation keys, while those from keyboard are returned as they stand. An action that
// nothing matches gives an empty string.
QString keyActionName(const QList<KeyEntry> &names, const KeyAction &action, const TranslateFn &translate) {
    const KeyTables &tables = KeyTables::instance();
    if (const KeyEntry *e = tables.systemKey().find(action))
        return translated(translate, e->name);
    if (const KeyEntry *e = tables.other().find(action))
        return translated(translate, e->name);
    if (const KeyEntry *e = tables.keyboard().find(action))
        return e->name;
    // The binding names each field of KeyAction in order, so adding a field there stops this line
    // from compiling, and reordering them would silently swap the codes.
    const auto [type, code1, code2, code3] = action;

    // Here code1 is the modifier mask and code2 the key. A mask of 0x03 gives "CTRL+SHIFT" and
    // then the key's name; 0x11, both CTRL bits, gives a single "CTRL". This branch always
    // returns, so keyboard actions never reach `names`.
    if (type == wire::keyType::kKeyboard) {
        // Left and right modifiers share a name; the order is fixed regardless of the bits.
        QStringList parts;
        if (code1 & (0x01 | 0x10))
            parts << QStringLiteral("CTRL");
        if (code1 & (0x08 | 0x80))
            parts << QStringLiteral("WIN");
        if (code1 & (0x04 | 0x40))
            parts << QStringLiteral("ALT");
        if (code1 & (0x02 | 0x20))
            parts << QStringLiteral("SHIFT");
        // Looked up with an empty mask because find compares all four numbers and would miss the
        // plain key otherwise. A key without an entry is left out, and the name then consists of
        // the modifiers alone, or is empty if there are none.
        if (const KeyEntry *key = tables.keyboard().find(KeyAction{wire::keyType::kKeyboard, 0, code2, 0}))
            parts << key->name;
        return parts.join(QLatin1Char('+'));
    }

    // code1 is the macro's position counted from 0 and the name counts from 1, so position 0 ends
    // in "1". The playback mode in code3 does not show in the name.
    if (type == wire::keyType::kMacro)
        return translated(translate, QStringLiteral("530")) + QString::number(code1 + 1);

    // `lang` goes before `name`, so an entry from systemNamesList follows the `translate` given
    // here even if the list was made with another one.
    for (const KeyEntry &entry : names)
        if (entry.action == action)
            return entry.lang.isEmpty() ? entry.name : translated(translate, entry.lang);

    return {};
}

// Entries without `lang` keep the name from the file. `lang` itself stays in each entry, which
// lets keyActionName translate it again.
QList<KeyEntry> systemNamesList(const TranslateFn &translate) {
    QList<KeyEntry> names = KeyTables::instance().system().entries();
    for (KeyEntry &entry : names)
        if (!entry.lang.isEmpty())
            entry.name = translated(translate, entry.lang);
    return names;
}

// An unknown code gives nothing instead of 0, so the caller can tell it from a real usage.
std::optional<int> webCodeToUsage(const QString &code) {
    const auto &table = KeyTables::webCodeUsages();
    if (auto it = table.constFind(code); it != table.constEnd())
        return it.value();
    return std::nullopt;
}

// A code without a label gives an empty string, even if webCodeToUsage knows it: "F14" has usage
// 105 but no label.
QString webCodeToLabel(const QString &code) {
    return KeyTables::webCodeLabels().value(code);
}

} // namespace kv20
