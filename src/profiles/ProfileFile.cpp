#include "profiles/ProfileFile.h"

#include "common/JsonText.h"
#include "profiles/ProfileNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kv20 {

QString ProfileFile::exportText(const QString &deviceName, const Profile &profile) {
    return JsonObjectText()
        .add(QStringLiteral("deviceModel"), deviceName)
        .addRaw(QStringLiteral("profileData"), profile.toJsonText())
        .text();
}

QString ProfileFile::exportFileName(const QString &displayedName) {
    // The name comes from the user; keep it a plain file name in the chosen folder.
    QString name = displayedName;
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("profile");
    return name + QStringLiteral(".json");
}

QString ProfileFile::freeName(const QString &name, const ProfileList &list) {
    auto taken = [&](const QString &candidate) {
        return std::any_of(list.begin(), list.end(), [&](const Profile &p) { return p.name == candidate; });
    };
    if (!taken(name))
        return name;
    for (int n = 1;; ++n) {
        const QString suffix = QStringLiteral("(%1)").arg(n);
        // The suffixed name stays a name the create dialog and a later import take: the imported
        // name gives way to the suffix, and never by half a character.
        QString base = name;
        const qsizetype room = std::max<qsizetype>(ProfileNames::kMaxLength - suffix.size(), 0);
        if (base.size() > room) {
            base.truncate(room);
            if (!base.isEmpty() && base.back().isHighSurrogate())
                base.chop(1);
        }
        const QString candidate = base + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

ProfileFile::ImportResult ProfileFile::parseImport(const QByteArray &file, const QString &deviceName,
                                                   const ProfileList &list, const ProfileCheck &check) {
    auto refuse = [](ImportOutcome outcome, const char *title, const char *description = "") {
        return ImportResult{outcome, {}, QString::fromLatin1(title), QString::fromLatin1(description), {}};
    };
    // Read as UTF-8 text: a byte order mark, as some editors save one, is not part of the text.
    const QByteArray content = file.startsWith("\xEF\xBB\xBF") ? file.mid(3) : file;
    if (content.isEmpty())
        return refuse(ImportOutcome::Empty, "");
    if (content.size() > kMaxFileSize)
        return refuse(ImportOutcome::Unreadable, "importFail", "failTypeError");
    // Wrapped in an array so that a bare number, text or null parses as itself.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + content + "]");
    if (!wrapped.isArray() || wrapped.array().size() != 1 || wrapped.array().at(0).isNull())
        return refuse(ImportOutcome::Unreadable, "importFail", "failTypeError");
    const QJsonValue value = wrapped.array().at(0);
    const QJsonObject object = value.toObject();
    const QJsonValue model = object.value(QLatin1String("deviceModel"));
    const QJsonValue data = object.value(QLatin1String("profileData"));
    if (!value.isObject() || !model.isString() || model.toString().isEmpty() || !data.isObject())
        return refuse(ImportOutcome::NotAProfile, "errorType");
    // Another product's profile is no business of this one's limits.
    if (model.toString() != deviceName)
        return refuse(ImportOutcome::OtherProduct, "notApplicable");
    // A profile without its buttons or a settings field would reach the mouse as zeros.
    if (auto problem = check.firstProblem(data.toObject())) {
        ImportResult result = refuse(ImportOutcome::NotAProfile, "errorType");
        result.problem = std::move(problem);
        return result;
    }
    if (list.size() >= ProfileNames::kMaxProfiles)
        return refuse(ImportOutcome::ListFull, "importFail", "maxLimit");
    Profile profile = Profile::fromJson(data.toObject());
    profile.name = freeName(profile.name, list);
    profile.active = false;
    return ImportResult{ImportOutcome::Imported, profile, QStringLiteral("importSuccess"), QString(), {}};
}

} // namespace kv20
