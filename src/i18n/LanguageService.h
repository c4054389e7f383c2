#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcI18n)

namespace kv20 {

class KeyValueStore;

// The UI language: the current locale, the stored choice and the text lookup with its fallbacks
// (current table, then English, then the key itself).
class LanguageService : public QObject {
    Q_OBJECT
public:
    using Values = QHash<QString, QString>;
    // The shell's update_tray_language command. It reports failure through its callback; nobody
    // waits for it.
    using TrayCommand = std::function<void(const QString &lang, std::function<void(const QString &error)> failed)>;

    explicit LanguageService(KeyValueStore *store = nullptr, QObject *parent = nullptr);

    // The process-wide service; created on first use and applies the stored choice then.
    static LanguageService &instance();

    static QString localeFor(const QString &code);
    static QStringList localeIds();
    static QString displayName(const QString &localeId);

    QString lang() const { return m_lang; }
    QString uiLanguageTag() const {
        return m_lang == QLatin1String("zh_CN") ? QStringLiteral("zh") : QStringLiteral("en");
    }
    void applyStoredChoice();
    // False when the choice could not be saved (it applies to this session either way).
    bool changeLanguage(const QString &code);
    // Uses a language for this process only: nothing is stored and the tray is not told.
    void setSessionLanguage(const QString &code);
    QString t(const QString &key, const Values &values = {}) const;
    // The same lookup in a given language, whatever the current one is.
    QString tIn(const QString &localeId, const QString &key) const;
    bool hasKey(const QString &localeId, const QString &key) const;
    // The keys of a locale's table, for checks of the data.
    QStringList keys(const QString &localeId) const;

    void setTrayCommand(TrayCommand command) { m_trayCommand = std::move(command); }

signals:
    void languageChanged(const QString &lang);

private:
    const QHash<QString, QString> &table(const QString &localeId) const;
    bool apply(const QString &localeId, bool startUp);

    KeyValueStore *m_store;
    QString m_lang;
    mutable QHash<QString, QHash<QString, QString>> m_tables;
    TrayCommand m_trayCommand;
};

} // namespace kv20
