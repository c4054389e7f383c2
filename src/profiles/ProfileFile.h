#pragma once

#include "profiles/Profile.h"
#include "profiles/ProfileCheck.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kv20 {

// Exported profile files: compact JSON {deviceModel, profileData}, importable only for the same
// product name.
class ProfileFile {
public:
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    enum class ImportOutcome { Imported, Empty, Unreadable, NotAProfile, OtherProduct, ListFull };

    struct ImportResult {
        ImportOutcome outcome;
        Profile profile; // the profile to append, when imported
        // Text-table keys of the message the user sees: title, and description when there is one.
        QString titleKey;
        QString descriptionKey;
        // For a profile that could not be loaded into the mouse: what is wrong with it, by field.
        std::optional<ProfileCheck::Problem> problem;
    };

    static QString exportText(const QString &deviceName, const Profile &profile);
    // What the file of an export is called: the displayed name and ".json".
    static QString exportFileName(const QString &displayedName);
    // The file is read, then its product is compared with the connected one, then the profile is
    // checked, then the list's room: a file of another product is refused as such whatever it holds.
    static ImportResult parseImport(const QByteArray &content, const QString &deviceName, const ProfileList &list,
                                    const ProfileCheck &check);
    // The first free name among name, name(1), name(2), ..., the name shortened where the suffix
    // would take it past ProfileNames::kMaxLength.
    static QString freeName(const QString &name, const ProfileList &list);
};

} // namespace kv20
