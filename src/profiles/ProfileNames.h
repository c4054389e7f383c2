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

    // What is wrong with a name, whatever else the list holds: blank (only white space), a length
    // outside 1-kMaxLength UTF-16 units, or a character a name may not hold. One rule for the
    // create and rename dialogs and for an imported profile, so that a name one of them takes the
    // others take too.
    struct NameProblem {
        enum class Rule { Blank, Length, Character };
        Rule rule = Rule::Blank;
        int length = 0;                // the name's length in UTF-16 units
        char32_t character = 0;        // the first character a name may not hold (Rule::Character)
        QString characterText() const; // as "U+202E"
    };
    static std::optional<NameProblem> nameProblem(const QString &name);
    // The characters a name may not hold: the nine that file systems and shells treat specially
    // (< > : " / \ | ? *), every control character (C0 with NUL, DEL, C1), the bidirectional
    // embeddings, overrides, isolates and marks (U+061C, U+200E, U+200F, U+202A-U+202E,
    // U+2066-U+2069), which make a name show other than it reads, the line and paragraph
    // separators, and a lone surrogate half (no character at all).
    static bool isForbiddenCharacter(char32_t c);

    // How a profile name is shown: the built-in profile's name ("onboardConfig") in the current
    // language, every other name as stored.
    static QString displayName(const QString &name, const LanguageService &language);
    // The error a name gets in the create dialog, in the current language; empty when it is accepted.
    static QString createError(const QString &name, const ProfileList &list, const LanguageService &language);
    // The error a new name for the profile at `position` gets in the rename dialog: another
    // profile's name, then nameProblem as in the create dialog; empty when accepted.
    static QString renameError(const QString &name, int position, const ProfileList &list,
                               const LanguageService &language);
    // The list with every built-in profile name that is written out in a language (as earlier
    // versions stored it) turned back into "onboardConfig"; nothing when no name needs it.
    static std::optional<ProfileList> normalised(const ProfileList &list);
};

} // namespace kv20
