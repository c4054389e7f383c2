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

    // Members of the stored record that the typed fields do not hold (written by another version,
    // or a settings value stored as text), kept as they are at each level: the profile itself,
    // each mouseKeys entry by position, and defaultConfig. They are written back after the typed
    // members, so an operation changes only what it changes.
    QJsonObject extraMembers;
    QList<QJsonObject> extraKeyMembers;
    QJsonObject extraConfigMembers;

    // Lenient: a member of the wrong type reads as absent or empty (and is kept as stored).
    static Profile fromJson(const QJsonObject &object);
    // Compact text with the members in stored order, then the kept members.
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
