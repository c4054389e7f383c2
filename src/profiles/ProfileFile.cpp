#include "profiles/ProfileFile.h"

#include "common/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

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
        const QString candidate = name + QStringLiteral("(%1)").arg(n);
        if (!taken(candidate))
            return candidate;
    }
}

ProfileFile::SettingsLimits ProfileFile::SettingsLimits::fromDpiConfig(const QJsonObject &dpiConfig) {
    SettingsLimits limits;
    limits.dpiMin = dpiConfig.value(QLatin1String("min")).toInt(limits.dpiMin);
    limits.dpiMax = dpiConfig.value(QLatin1String("max")).toInt(limits.dpiMax);
    return limits;
}

QString ProfileFile::SettingsLimits::violation(const QJsonObject &config) const {
    auto outside = [&](const char *name, int low, int high) -> QString {
        const QJsonValue v = config.value(QLatin1String(name));
        if (v.isUndefined())
            return {};
        if (!v.isDouble())
            return QStringLiteral("%1 is not a number").arg(QLatin1String(name));
        const double d = v.toDouble();
        if (d != std::floor(d))
            return QStringLiteral("%1 %2 is not a whole number").arg(QLatin1String(name)).arg(d, 0, 'g', 16);
        if (d < low || d > high)
            return QStringLiteral("%1 %2 is outside %3-%4")
                .arg(QLatin1String(name))
                .arg(d, 0, 'g', 16)
                .arg(low)
                .arg(high);
        return {};
    };
    QString found = outside("report_rate", 0, kMaxReportRate);
    for (const char *name : {"dpi1_value", "dpi2_value", "dpi3_value", "dpi4_value", "dpi5_value", "dpi6_value"})
        if (found.isEmpty())
            found = outside(name, dpiMin, dpiMax);
    if (found.isEmpty())
        found = outside("dpi_count", 1, kMaxDpiLevels);
    if (found.isEmpty()) {
        // The current level is one of the levels in use.
        const int count = config.value(QLatin1String("dpi_count")).toInt(kMaxDpiLevels);
        found = outside("dpi_index", 0, count - 1);
    }
    return found;
}

ProfileFile::ImportResult ProfileFile::parseImport(const QByteArray &file, const QString &deviceName,
                                                   const ProfileList &list, const SettingsLimits &limits) {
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
    // A profile without its button mapping or settings could not be loaded into the mouse.
    if (!value.isObject() || !model.isString() || model.toString().isEmpty() || !data.isObject() ||
        !data.toObject().value(QLatin1String("mouseKeys")).isArray() ||
        !data.toObject().value(QLatin1String("defaultConfig")).isObject())
        return refuse(ImportOutcome::NotAProfile, "errorType");
    if (const QString detail = limits.violation(data.toObject().value(QLatin1String("defaultConfig")).toObject());
        !detail.isEmpty()) {
        ImportResult result = refuse(ImportOutcome::NotAProfile, "errorType");
        result.detail = detail;
        return result;
    }
    if (model.toString() != deviceName)
        return refuse(ImportOutcome::OtherProduct, "notApplicable");
    if (list.size() >= kMaxProfiles)
        return refuse(ImportOutcome::ListFull, "importFail", "maxLimit");
    Profile profile = Profile::fromJson(data.toObject());
    profile.name = freeName(profile.name, list);
    profile.active = false;
    return ImportResult{ImportOutcome::Imported, profile, QStringLiteral("importSuccess"), QString(), {}};
}

} // namespace kv20
