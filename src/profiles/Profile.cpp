/*
 * Turns profiles into compact JSON text and back, and builds the built-in one. Reading fills the
 * typed fields and sets the remaining members aside, level by level; writing puts out the typed
 * members first and then splices the set-aside ones in before the closing brace. The member name
 * lists serve both directions: a typed member missing from them would be kept as an extra and
 * written twice.
 */
#include "profiles/Profile.h"

#include "common/JsonText.h"

#include <QJsonDocument>

#include <algorithm>

namespace kv20 {

namespace {

const QStringList &profileMembers() {
    static const QStringList names{QStringLiteral("name"), QStringLiteral("active"), QStringLiteral("mouseKeys"),
                                   QStringLiteral("defaultConfig")};
    return names;
}

const QStringList &keyMembers() {
    static const QStringList names{QStringLiteral("index"), QStringLiteral("keyValue"), QStringLiteral("keyName"),
                                   QStringLiteral("lang"),  QStringLiteral("type"),     QStringLiteral("code1"),
                                   QStringLiteral("code2"), QStringLiteral("code3")};
    return names;
}

QJsonObject without(QJsonObject object, const QStringList &names) {
    for (const QString &name : names)
        object.remove(name);
    return object;
}

// Appends the kept members to a compact object text, skipping those now written as typed members.
QString withExtras(const QString &objectText, const QJsonObject &extras, const QStringList &written) {
    QString text = objectText;
    // objectText must end in its closing brace, which is cut off here. For an empty object only
    // "{" is left, size 1, so the first extra gets no comma; {"a":1} with an extra b of 2 becomes
    // {"a":1,"b":2}.
    text.chop(1);
    bool empty = text.size() == 1;
    for (auto it = extras.begin(); it != extras.end(); ++it) {
        if (written.contains(it.key()))
            continue;
        if (!empty)
            text += QLatin1Char(',');
        text += jsonText(it.key()) + QLatin1Char(':') + jsonText(it.value());
        empty = false;
    }
    return text + QLatin1Char('}');
}

} // namespace

Profile Profile::fromJson(const QJsonObject &o) {
    Profile p;
    p.name = o.value(QLatin1String("name")).toString();
    p.active = o.value(QLatin1String("active")).toBool();
    for (const QJsonValue &key : o.value(QLatin1String("mouseKeys")).toArray()) {
        // An entry that is not an object reads as an empty one, so both lists still grow by one
        // and position i means the same button in each.
        const QJsonObject entry = key.toObject();
        p.mouseKeys.append(MouseKey::fromJson(entry));
        p.extraKeyMembers.append(without(entry, keyMembers()));
    }
    const QJsonObject config = o.value(QLatin1String("defaultConfig")).toObject();
    p.defaultConfig = MouseConfig::fromJson(config);
    p.extraConfigMembers = config;
    // Only fields that took a value leave the extras. One that stayed unset, such as a number
    // stored as text, remains there and is written back.
    for (const auto &f : MouseConfig::fields())
        if (p.defaultConfig.*f.member)
            p.extraConfigMembers.remove(QLatin1String(f.name));
    p.extraMembers = without(o, profileMembers());
    // A list of nothing but empty objects is dropped, so that operator== can find a loaded profile
    // without extras equal to one built in code, whose list is empty. toJsonText() reads past the
    // end of the list as an empty object.
    if (p.extraKeyMembers.size() == std::count(p.extraKeyMembers.cbegin(), p.extraKeyMembers.cend(), QJsonObject()))
        p.extraKeyMembers.clear();
    return p;
}

QString Profile::toJsonText() const {
    QStringList keys;
    for (int i = 0; i < mouseKeys.size(); ++i)
        keys.append(withExtras(mouseKeys[i].toJsonText(), extraKeyMembers.value(i), keyMembers()));
    // Collected from the present state: a field that has gained a value since loading is written
    // typed, and its old stored form is skipped.
    QStringList configWritten;
    for (const auto &f : MouseConfig::fields())
        if (defaultConfig.*f.member)
            configWritten.append(QLatin1String(f.name));
    const QString text = JsonObjectText()
                             .add(QStringLiteral("name"), name)
                             .add(QStringLiteral("active"), active)
                             .addRaw(QStringLiteral("mouseKeys"), jsonArrayText(keys))
                             .addRaw(QStringLiteral("defaultConfig"),
                                     withExtras(defaultConfig.toJsonText(), extraConfigMembers, configWritten))
                             .text();
    return withExtras(text, extraMembers, profileMembers());
}

Profile Profile::builtIn() {
    Profile p;
    p.name = QStringLiteral("onboardConfig");
    p.active = true;
    struct Row {
        const char *keyName;
        int type, code1;
    };
    // Entries 6-9 stay in the profile; only the first six buttons reach the mouse.
    const Row rows[10] = {{"leftButton", 32, 1}, {"rightButton", 32, 2}, {"middleButton", 32, 4},
                          {"backward", 32, 8},   {"forward", 32, 16},    {"110_dpi", 33, 85},
                          {"108", 33, 170},      {"109", 33, 170},       {"111_dpisubtract", 33, 170},
                          {"fireKey", 33, 97}};
    // Runs parallel to rows. From position 5 on the texts equal keyName; the first five differ,
    // and backward has 107 while forward has 106.
    const char *langs[10] = {"102", "104", "105", "107", "106", "110_dpi", "108", "109", "111_dpisubtract", "fireKey"};
    for (int i = 0; i < 10; ++i) {
        MouseKey k;
        k.index = i;
        k.keyValue = i;
        k.keyName = QString::fromLatin1(rows[i].keyName);
        k.lang = QString::fromLatin1(langs[i]);
        k.action.type = rows[i].type;
        k.action.code1 = rows[i].code1;
        p.mouseKeys.append(k);
    }
    // The settings of a mouse that holds none, without the lighting effect.
    p.defaultConfig = MouseConfig::blank();
    p.defaultConfig.light_mode.reset();
    return p;
}

QString profileListToJsonText(const ProfileList &list) {
    QStringList items;
    for (const Profile &p : list)
        items.append(p.toJsonText());
    return jsonArrayText(items);
}

std::optional<ProfileList> profileListFromJsonText(const QString &text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray() || doc.array().isEmpty())
        return std::nullopt;
    ProfileList list;
    // An element that is not an object still yields a Profile, with an empty name and no buttons,
    // so positions in the list are kept.
    for (const QJsonValue &v : doc.array())
        list.append(Profile::fromJson(v.toObject()));
    return list;
}

} // namespace kv20
