/*
 * Keeps the current locale and turns text keys into display strings read from JSON tables in the
 * application's resources. Language codes pass through localeFor, so m_lang holds a known locale
 * id, and table loads a locale's texts on first use and caches them. A lookup goes through tIn,
 * after which t fills in the placeholders. A lasting change goes through apply, which stores the
 * choice, emits languageChanged and tells the tray, while setSessionLanguage skips the store and
 * the tray.
 */
#include "i18n/LanguageService.h"

#include "i18n/LanguageTable.h"
#include "storage/KeyValueStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

Q_LOGGING_CATEGORY(lcI18n, "kv20.i18n")

static void initTextResources() {
    // Q_INIT_RESOURCE must not be used inside a namespace, which is why this helper stands outside
    // kv20.
    Q_INIT_RESOURCE(kv20i18n);
}

namespace kv20 {

namespace {
std::unique_ptr<LanguageService> &instancePtr() {
    static std::unique_ptr<LanguageService> service;
    return service;
}
} // namespace

// Starts in the fallback language without reading the store; the saved choice takes effect once
// applyStoredChoice runs.
LanguageService::LanguageService(KeyValueStore *store, QObject *parent)
    : QObject(parent), m_store(store ? store : &KeyValueStore::instance()), m_lang(LanguageTable::fallback().localeId) {
}

LanguageService &LanguageService::instance() {
    auto &service = instancePtr();
    if (!service) {
        service = std::make_unique<LanguageService>();
        service->applyStoredChoice();
    }
    return *service;
}

QString LanguageService::localeFor(const QString &code) {
    const Language *language = LanguageTable::find(code);
    return (language ? *language : LanguageTable::fallback()).localeId;
}

QStringList LanguageService::localeIds() {
    QStringList ids;
    for (const Language &language : LanguageTable::languages())
        ids << language.localeId;
    return ids;
}

QString LanguageService::displayName(const QString &localeId) {
    for (const Language &language : LanguageTable::languages())
        if (language.localeId == localeId)
            return language.menuName;
    return {};
}

// The reference points into m_tables, and a later call that loads another locale may move the
// entries, so finish with it before calling again. A file that cannot be opened is cached as an
// empty table, so its warning comes once per locale.
const QHash<QString, QString> &LanguageService::table(const QString &localeId) const {
    auto it = m_tables.find(localeId);
    if (it != m_tables.end())
        return it.value();
    initTextResources();
    QHash<QString, QString> entries;
    QFile file(QStringLiteral(":/i18n/") + localeId + QStringLiteral(".json"));
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto e = object.begin(); e != object.end(); ++e)
            entries.insert(e.key(), e.value().toString());
    } else {
        qCWarning(lcI18n).noquote() << "No text table for" << localeId;
    }
    return m_tables.insert(localeId, entries).value();
}

bool LanguageService::hasKey(const QString &localeId, const QString &key) const {
    return table(localeId).contains(key);
}

QStringList LanguageService::keys(const QString &localeId) const {
    return table(localeId).keys();
}

QString LanguageService::tIn(const QString &localeId, const QString &key) const {
    const auto &chosen = table(localeFor(localeId));
    if (auto it = chosen.find(key); it != chosen.end())
        return it.value();
    const auto &fallback = table(LanguageTable::fallback().localeId);
    auto it = fallback.find(key);
    return it != fallback.end() ? it.value() : key;
}

// With n = 3, "{{n}} of {{max}}" becomes "3 of {{max}}": a placeholder without a value stays as
// written. Matching runs over the original text, so braces inside an inserted value are not
// expanded.
QString LanguageService::t(const QString &key, const Values &values) const {
    const QString text = tIn(m_lang, key);
    if (values.isEmpty() || !text.contains(QLatin1String("{{")))
        return text;
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{(\\w+)\\}\\}"));
    QString result;
    qsizetype last = 0;
    for (auto match = placeholder.globalMatch(text); match.hasNext();) {
        const auto m = match.next();
        result += text.mid(last, m.capturedStart() - last);
        auto v = values.find(m.captured(1));
        result += v != values.end() ? v.value() : m.captured(0);
        last = m.capturedEnd();
    }
    result += text.mid(last);
    return result;
}

// Writes the resolved id back: a stored "fr" becomes "fr_FR", and an absent or unknown choice
// becomes "en_US".
void LanguageService::applyStoredChoice() {
    const QString stored = m_store->value(QStringLiteral("language")).value_or(QString());
    apply(localeFor(stored), true);
}

bool LanguageService::changeLanguage(const QString &code) {
    return apply(localeFor(code), false);
}

void LanguageService::setSessionLanguage(const QString &code) {
    m_lang = localeFor(code);
    table(m_lang);
    emit languageChanged(m_lang);
}

bool LanguageService::apply(const QString &localeId, bool startUp) {
    // Set before the signal, so that slots calling lang() or t() already get the new language.
    m_lang = localeId;
    table(localeId);
    const bool saved = m_store->setValue(QStringLiteral("language"), localeId);
    if (!saved)
        qCWarning(lcI18n).noquote() << "The language choice" << localeId << "could not be saved";
    emit languageChanged(localeId);
    if (m_trayCommand) {
        // startUp is captured by value because the failure callback may run after apply has
        // returned.
        m_trayCommand(localeId, [startUp](const QString &error) {
            if (startUp)
                qCWarning(lcI18n).noquote() << "update_tray_language failed:" << error;
            else
                qCWarning(lcI18n).noquote() << "Failed to update tray language:" << error;
        });
    }
    return saved;
}

} // namespace kv20
