#pragma once

#include "profiles/Profile.h"

#include <QString>

#include <optional>

namespace kv20 {

class LanguageService;

// The rules for profile names: how a name is shown, which names the create and rename dialogs
// accept, and the built-in profile's name written out in some language turned back into its key.
class ProfileNames {
public:
    static constexpr int kMaxLength = 20; // UTF-16 units, as the name fields count them
    static constexpr int kMaxProfiles = 6;

    // How a profile name is shown: the built-in profile's name ("onboardConfig") in the current
    // language, every other name as stored.
    static QString displayName(const QString &name, const LanguageService &language);
    // The error a name gets in the create dialog, in the current language; empty when it is accepted.
    static QString createError(const QString &name, const ProfileList &list, const LanguageService &language);
    // The error a new name for the profile at `position` gets in the rename dialog; empty when accepted.
    static QString renameError(const QString &name, int position, const ProfileList &list,
                               const LanguageService &language);
    // The list with every built-in profile name that is written out in a language (as earlier
    // versions stored it) turned back into "onboardConfig"; nothing when no name needs it.
    static std::optional<ProfileList> normalised(const ProfileList &list);
};

} // namespace kv20
