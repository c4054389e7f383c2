#pragma once

#include "profiles/Profile.h"

#include <QJsonObject>
#include <QString>

namespace kv20 {

// Exported profile files: compact JSON {deviceModel, profileData}, importable only for the same
// product name.
class ProfileFile {
public:
    static constexpr int kMaxProfiles = 6;
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    enum class ImportOutcome { Imported, Empty, Unreadable, NotAProfile, OtherProduct, ListFull };

    struct ImportResult {
        ImportOutcome outcome;
        Profile profile; // the profile to append, when imported
        // Text-table keys of the message the user sees: title, and description when there is one.
        QString titleKey;
        QString descriptionKey;
        // For a settings value the mouse cannot hold: which one ("report_rate 7 is outside 0-3").
        QString detail;
    };

    // The settings values the product's mouse can hold. The settings write carries them as single
    // bytes and 16-bit DPI values, so a value outside would reach the mouse wrapped into another.
    struct SettingsLimits {
        static constexpr int kMaxReportRate = 3; // 1000 Hz
        static constexpr int kMaxDpiLevels = 6;
        int dpiMin = 50;
        int dpiMax = 50000;

        // The DPI range of a definition file's dpiConfig ({"min", "max"}).
        static SettingsLimits fromDpiConfig(const QJsonObject &dpiConfig);
        // The first limited value of a defaultConfig record that is not a whole number within its
        // range, described; empty when there is none. Absent values are not checked.
        QString violation(const QJsonObject &defaultConfig) const;
    };

    static QString exportText(const QString &deviceName, const Profile &profile);
    // What the file of an export is called: the displayed name and ".json".
    static QString exportFileName(const QString &displayedName);
    static ImportResult parseImport(const QByteArray &content, const QString &deviceName, const ProfileList &list,
                                    const SettingsLimits &limits);
    // The first free name among name, name(1), name(2), ...
    static QString freeName(const QString &name, const ProfileList &list);
};

} // namespace kv20
