/*
 * Converts a draft to JSON text and back, treating the position and the stored macro as a pair:
 * both are written or neither, and both are read or neither.
 */
#include "macros/MacroDraft.h"

#include "common/JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kv20 {

QString MacroDraft::toJsonText() const {
    JsonObjectText text;
    text.addRaw(QStringLiteral("macro"), macro.toJsonText());
    if (position && stored) {
        text.add(QStringLiteral("position"), *position);
        text.addRaw(QStringLiteral("stored"), stored->toJsonText());
    }
    return text.text();
}

std::optional<MacroDraft> MacroDraft::fromJsonText(const QString &text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject object = doc.object();
    if (!doc.isObject() || !object.value(QLatin1String("macro")).isObject())
        return std::nullopt;
    MacroDraft draft;
    draft.macro = Macro::fromJson(object.value(QLatin1String("macro")).toObject());
    const QJsonValue position = object.value(QLatin1String("position"));
    const QJsonValue stored = object.value(QLatin1String("stored"));
    // A negative position, or one without its stored macro, is dropped while the macro is kept:
    // position 3 with no "stored" object gives a draft that belongs to no place in the list.
    if (position.isDouble() && position.toInt() >= 0 && stored.isObject()) {
        draft.position = position.toInt();
        draft.stored = Macro::fromJson(stored.toObject());
    }
    return draft;
}

} // namespace kv20
