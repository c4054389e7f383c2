#include "profiles/Profile.h"

#include "common/JsonText.h"

#include <QJsonDocument>

namespace kv20 {

Profile Profile::fromJson(const QJsonObject &o) {
    Profile p;
    p.name = o.value(QLatin1String("name")).toString();
    p.active = o.value(QLatin1String("active")).toBool();
    for (const QJsonValue &key : o.value(QLatin1String("mouseKeys")).toArray())
        p.mouseKeys.append(MouseKey::fromJson(key.toObject()));
    p.defaultConfig = MouseConfig::fromJson(o.value(QLatin1String("defaultConfig")).toObject());
    return p;
}

QString Profile::toJsonText() const {
    return JsonObjectText()
        .add(QStringLiteral("name"), name)
        .add(QStringLiteral("active"), active)
        .addRaw(QStringLiteral("mouseKeys"), MouseKey::listToJsonText(mouseKeys))
        .addRaw(QStringLiteral("defaultConfig"), defaultConfig.toJsonText())
        .text();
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
    const Row rows[10] = {{"leftButton", 32, 1},       {"rightButton", 32, 2},        {"middleButton", 32, 4},
                          {"backward", 32, 8},         {"forward", 32, 16},           {"110_dpi", 33, 85},
                          {"108", 33, 170},            {"109", 33, 170},              {"111_dpisubtract", 33, 170},
                          {"fireKey", 33, 97}};
    const char *langs[10] = {"102", "104", "105", "107", "106", "110_dpi", "108", "109", "111_dpisubtract", "fireKey"};
    for (int i = 0; i < 10; ++i) {
        MouseKey k;
        k.index = i;
        k.keyValue = i;
        k.keyName = QString::fromLatin1(rows[i].keyName);
        k.lang = QString::fromLatin1(langs[i]);
        k.type = rows[i].type;
        k.code1 = rows[i].code1;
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
    for (const QJsonValue &v : doc.array())
        list.append(Profile::fromJson(v.toObject()));
    return list;
}

} // namespace kv20
