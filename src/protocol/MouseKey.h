#pragma once

#include "protocol/KeyAction.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kv20 {

// One programmable button: its position, its name (display text or translation key) and what it
// does.
struct MouseKey {
    int index = 0;
    int keyValue = 0;
    QString keyName;
    QString lang;
    KeyAction action;

    static MouseKey fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    QString toJsonText() const;
    static QString listToJsonText(const QList<MouseKey> &keys);

    bool operator==(const MouseKey &) const = default;
};

} // namespace kv20
