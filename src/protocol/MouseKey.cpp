/*
 * Converts a button record to and from a flat JSON object, in which the action's type and three
 * codes sit beside the button's own members instead of in a nested object. Reader and writers
 * spell the same eight names separately, so a renamed or added member has to change in each of
 * them.
 */
#include "protocol/MouseKey.h"

#include "common/JsonText.h"

namespace kv20 {

// A missing or wrongly typed member becomes 0 or an empty string, so the result cannot tell it
// from a stored 0.
MouseKey MouseKey::fromJson(const QJsonObject &o) {
    MouseKey k;
    k.index = o.value(QLatin1String("index")).toInt();
    k.keyValue = o.value(QLatin1String("keyValue")).toInt();
    k.keyName = o.value(QLatin1String("keyName")).toString();
    k.lang = o.value(QLatin1String("lang")).toString();
    k.action.type = o.value(QLatin1String("type")).toInt();
    k.action.code1 = o.value(QLatin1String("code1")).toInt();
    k.action.code2 = o.value(QLatin1String("code2")).toInt();
    k.action.code3 = o.value(QLatin1String("code3")).toInt();
    return k;
}

QJsonObject MouseKey::toJson() const {
    return {{QLatin1String("index"), index},        {QLatin1String("keyValue"), keyValue},
            {QLatin1String("keyName"), keyName},    {QLatin1String("lang"), lang},
            {QLatin1String("type"), action.type},   {QLatin1String("code1"), action.code1},
            {QLatin1String("code2"), action.code2}, {QLatin1String("code3"), action.code3}};
}

// Members appear in the order they are added, whereas QJsonObject in toJson sorts its keys.
QString MouseKey::toJsonText() const {
    return JsonObjectText()
        .add(QStringLiteral("index"), index)
        .add(QStringLiteral("keyValue"), keyValue)
        .add(QStringLiteral("keyName"), keyName)
        .add(QStringLiteral("lang"), lang)
        .add(QStringLiteral("type"), action.type)
        .add(QStringLiteral("code1"), action.code1)
        .add(QStringLiteral("code2"), action.code2)
        .add(QStringLiteral("code3"), action.code3)
        .text();
}

QString MouseKey::listToJsonText(const QList<MouseKey> &keys) {
    QStringList items;
    // Output follows the list's order; index is not used to sort.
    for (const auto &k : keys)
        items.append(k.toJsonText());
    return jsonArrayText(items);
}

} // namespace kv20
