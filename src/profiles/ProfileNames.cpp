#include "profiles/ProfileNames.h"

#include "i18n/LanguageService.h"

#include <QStringList>

#include <algorithm>

namespace kv20 {

namespace {
const QString kBuiltInName = QStringLiteral("onboardConfig");

bool taken(const QString &name, const ProfileList &list, int except = -1) {
    for (int i = 0; i < list.size(); ++i)
        if (i != except && list[i].name == name)
            return true;
    return false;
}

// The create and rename dialogs' text for a name's problem, in the UI language.
QString errorText(const ProfileNames::NameProblem &problem, const LanguageService &language) {
    using Rule = ProfileNames::NameProblem::Rule;
    switch (problem.rule) {
    case Rule::Blank:
        return language.t(QStringLiteral("lengthNotAllowEmpty"));
    case Rule::Length:
        return language.t(QStringLiteral("lengthLimit"));
    case Rule::Character:
        return language.t(QStringLiteral("nameSpecialCharacters"));
    }
    return {};
}
} // namespace

QString ProfileNames::NameProblem::characterText() const {
    return QStringLiteral("U+") + QStringLiteral("%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
}

bool ProfileNames::isForbiddenCharacter(char32_t c) {
    static const QString special = QStringLiteral("<>:\"/\\|?*");
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if (c < 0x80)
        return special.contains(QChar(char16_t(c)));
    const bool bidi =
        c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    const bool separator = c == 0x2028 || c == 0x2029;
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    return bidi || separator || surrogate;
}

std::optional<ProfileNames::NameProblem> ProfileNames::nameProblem(const QString &name) {
    NameProblem problem;
    problem.length = int(name.size());
    if (name.trimmed().isEmpty())
        return problem;
    if (name.size() < 1 || name.size() > kMaxLength) {
        problem.rule = NameProblem::Rule::Length;
        return problem;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        // A surrogate pair is one character; a half without its partner stays a surrogate.
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        }
        if (isForbiddenCharacter(c)) {
            problem.rule = NameProblem::Rule::Character;
            problem.character = c;
            return problem;
        }
    }
    return std::nullopt;
}

QString ProfileNames::displayName(const QString &name, const LanguageService &language) {
    // A name the user gave is shown as given, even one that is also a text key ("other", "delete"):
    // otherwise two different names could look the same.
    return name == kBuiltInName ? language.t(name) : name;
}

QString ProfileNames::createError(const QString &name, const ProfileList &list, const LanguageService &language) {
    if (const auto problem = nameProblem(name))
        return errorText(*problem, language);
    if (taken(name, list))
        return language.t(QStringLiteral("haveSameName"));
    return {};
}

QString ProfileNames::renameError(const QString &name, int position, const ProfileList &list,
                                  const LanguageService &language) {
    if (taken(name, list, position))
        return language.t(QStringLiteral("isHave"));
    // The same rule as a new name and an imported one: a renamed profile, exported, imports again.
    if (const auto problem = nameProblem(name))
        return errorText(*problem, language);
    return {};
}

std::optional<ProfileList> ProfileNames::normalised(const ProfileList &list) {
    // The built-in profile's name in every language that has ever written it into a list.
    static const QStringList writtenOut = {
        QStringLiteral("板载配置"),
        QStringLiteral("Встроеная конфигурация"),
        QStringLiteral("Konfiguracja pokładowa."),
        QStringLiteral("온보드 구성"),
        QStringLiteral("オンボード設定"),
        QStringLiteral("Configuration intégrée"),
        QStringLiteral("Configuración integrada"),
        QStringLiteral("Onboard configuration"),
        QStringLiteral("Onboard-Konfiguration"),
    };
    ProfileList result = list;
    bool changed = false;
    for (Profile &profile : result)
        if (writtenOut.contains(profile.name)) {
            profile.name = kBuiltInName;
            changed = true;
        }
    return changed ? std::optional<ProfileList>(result) : std::nullopt;
}

} // namespace kv20
