#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kv20 {

// One programmable button: its position, its name (display text or translation key) and the
// four bytes of its key action.
struct MouseKey {
    int index = 0;
    int keyValue = 0;
    QString keyName;
    QString lang;
    int type = 0;
    int code1 = 0;
    int code2 = 0;
    int code3 = 0;

    static MouseKey fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    QString toJsonText() const;
    static QString listToJsonText(const QList<MouseKey> &keys);

    bool operator==(const MouseKey &) const = default;
};

} // namespace kv20
