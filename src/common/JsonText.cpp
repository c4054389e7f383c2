/*
 * Builds compact JSON text. Single values are serialised by QJsonDocument, while objects and
 * arrays made from parts are joined as plain strings, so members keep the order they were added in
 * and a key added twice appears twice.
 */
#include "common/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kv20 {

QString jsonText(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default: {
        // Wrap the scalar in an array to reuse Qt's escaping and number formatting.
        const QString text = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
        // Cuts off the array's brackets: the number 5 gives [5], and mid(1, 1) leaves 5.
        return text.mid(1, text.size() - 2);
    }
    }
}

JsonObjectText &JsonObjectText::add(const QString &key, const QJsonValue &value) {
    return addRaw(key, jsonText(value));
}

// The text goes in unchecked, so it must be JSON already; the key is quoted and escaped here.
JsonObjectText &JsonObjectText::addRaw(const QString &key, const QString &text) {
    m_members.append(jsonText(key) + QLatin1Char(':') + text);
    return *this;
}

QString JsonObjectText::text() const {
    return QLatin1Char('{') + m_members.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString jsonArrayText(const QStringList &elementTexts) {
    return QLatin1Char('[') + elementTexts.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace kv20
