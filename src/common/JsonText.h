#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace kv20 {

// Compact JSON text for values whose member order matters: QJsonObject sorts its keys, the
// stored records keep the order of their fields.
QString jsonText(const QJsonValue &value);

class JsonObjectText {
public:
    JsonObjectText &add(const QString &key, const QJsonValue &value);
    JsonObjectText &addRaw(const QString &key, const QString &jsonText);
    QString text() const;

private:
    QStringList m_members;
};

QString jsonArrayText(const QStringList &elementTexts);

} // namespace kv20
