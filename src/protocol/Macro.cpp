/*
 * Converts macros between JSON text and the Macro and MacroAction structs. Reading is lenient
 * inside the outermost array: a missing or wrongly typed member falls back to empty text, 0 or an
 * unset optional, and the parse goes on. Writing works from the inside out, each level joining the
 * texts its elements return.
 */
#include "protocol/Macro.h"

#include "common/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kv20 {

MacroAction MacroAction::fromJson(const QJsonObject &o) {
    MacroAction a;
    a.id = o.value(QLatin1String("id")).toString();
    a.type = o.value(QLatin1String("type")).toInt();
    const QJsonValue webCode = o.value(QLatin1String("webCode"));
    // Any other JSON type, null included, leaves the optional unset, and toJsonText then omits the
    // member instead of writing a null.
    if (webCode.isString() || webCode.isDouble())
        a.webCode = webCode;
    const QJsonValue action = o.value(QLatin1String("action"));
    if (action.isString())
        a.action = action.toString();
    const QJsonValue delay = o.value(QLatin1String("delay"));
    // A number that is not whole, such as 12.5, becomes 0 but still sets the optional.
    if (delay.isDouble())
        a.delay = delay.toInt();
    return a;
}

QString MacroAction::toJsonText() const {
    JsonObjectText text;
    text.add(QStringLiteral("id"), id).add(QStringLiteral("type"), type);
    if (webCode)
        text.add(QStringLiteral("webCode"), *webCode);
    if (action)
        text.add(QStringLiteral("action"), *action);
    if (delay)
        text.add(QStringLiteral("delay"), *delay);
    return text.text();
}

Macro Macro::fromJson(const QJsonObject &o) {
    Macro m;
    m.name = o.value(QLatin1String("name")).toString();
    m.type = o.value(QLatin1String("type")).toInt();
    for (const QJsonValue &a : o.value(QLatin1String("actions")).toArray())
        m.actions.append(MacroAction::fromJson(a.toObject()));
    return m;
}

QString Macro::toJsonText() const {
    QStringList actionTexts;
    for (const auto &a : actions)
        actionTexts.append(a.toJsonText());
    return JsonObjectText()
        .add(QStringLiteral("name"), name)
        .add(QStringLiteral("type"), type)
        .addRaw(QStringLiteral("actions"), jsonArrayText(actionTexts))
        .text();
}

QString macroListToJsonText(const MacroList &list) {
    QStringList items;
    for (const auto &m : list)
        items.append(m.toJsonText());
    return jsonArrayText(items);
}

std::optional<MacroList> macroListFromJsonText(const QString &text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray())
        return std::nullopt;
    MacroList list;
    // An element that is not an object becomes a Macro with default values, so the later macros
    // keep their positions in the list.
    for (const QJsonValue &v : doc.array())
        list.append(Macro::fromJson(v.toObject()));
    return list;
}

} // namespace kv20
