#pragma once

#include "protocol/MouseConfig.h"
#include "protocol/MouseKey.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kv20 {

// A named snapshot of what the mouse holds besides macros: the button mapping and the settings.
struct Profile {
    QString name;
    bool active = false;
    QList<MouseKey> mouseKeys;
    MouseConfig defaultConfig;

    // Lenient: a member of the wrong type reads as absent or empty.
    static Profile fromJson(const QJsonObject &object);
    // Compact text with the members in stored order.
    QString toJsonText() const;
    bool operator==(const Profile &) const = default;

    // The built-in profile every product starts with.
    static Profile builtIn();
};

using ProfileList = QList<Profile>;

QString profileListToJsonText(const ProfileList &list);
// Nothing when the text is not a JSON array with at least one element.
std::optional<ProfileList> profileListFromJsonText(const QString &text);

} // namespace kv20
