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

bool hasSpecialCharacter(const QString &name) {
    static const QString special = QStringLiteral("<>:\"/\\|?*");
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || special.contains(c); });
}
} // namespace

QString ProfileNames::displayName(const QString &name, const LanguageService &language) {
    // A name the user gave is shown as given, even one that is also a text key ("other", "delete"):
    // otherwise two different names could look the same.
    return name == kBuiltInName ? language.t(name) : name;
}

QString ProfileNames::createError(const QString &name, const ProfileList &list, const LanguageService &language) {
    if (name.trimmed().isEmpty())
        return language.t(QStringLiteral("lengthNotAllowEmpty"));
    if (name.size() < 1 || name.size() > kMaxLength)
        return language.t(QStringLiteral("lengthLimit"));
    if (hasSpecialCharacter(name))
        return QStringLiteral("配置名称不能包含特殊字符");
    if (taken(name, list))
        return language.t(QStringLiteral("haveSameName"));
    return {};
}

QString ProfileNames::renameError(const QString &name, int position, const ProfileList &list,
                                  const LanguageService &language) {
    if (taken(name, list, position))
        return language.t(QStringLiteral("isHave"));
    if (name.size() < 1 || name.size() > kMaxLength)
        return language.t(QStringLiteral("lengthLimit"));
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
