#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QString>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcStorage)

namespace kv20 {

// The per-user key-value store: small texts by key, kept across runs in one file under the user's
// config directory. Every write replaces the file atomically, so a crash mid-write leaves the
// previous content. A file that cannot be read is set aside under a new name, never overwritten.
class KeyValueStore {
public:
    explicit KeyValueStore(QString filePath);

    // The process-wide store in the user's config directory.
    static KeyValueStore &instance();
    // Points the process-wide store at another file (tests, or a portable setup).
    static void setInstancePath(const QString &filePath);
    static QString defaultPath();

    std::optional<QString> value(const QString &key) const;
    // False when the text could not be written; the value is kept in memory either way.
    bool setValue(const QString &key, const QString &text);
    bool remove(const QString &key);
    QString filePath() const { return m_path; }
    // Where an unreadable file was moved to on load, if one was.
    QString setAsidePath() const { return m_setAside; }

private:
    void load();
    bool save();

    QString m_path;
    QString m_setAside;
    QHash<QString, QString> m_values;
};

} // namespace kv20
