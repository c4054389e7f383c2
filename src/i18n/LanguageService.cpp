#include "i18n/LanguageService.h"

#include "storage/KeyValueStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

Q_LOGGING_CATEGORY(lcI18n, "kv20.i18n")

static void initTextResources() { Q_INIT_RESOURCE(kv20i18n); }

namespace kv20 {

namespace {
std::unique_ptr<LanguageService> &instancePtr() {
    static std::unique_ptr<LanguageService> service;
    return service;
}
} // namespace

LanguageService::LanguageService(KeyValueStore *store, QObject *parent)
    : QObject(parent), m_store(store ? store : &KeyValueStore::instance()) {}

LanguageService &LanguageService::instance() {
    auto &service = instancePtr();
    if (!service) {
        service = std::make_unique<LanguageService>();
        service->applyStoredChoice();
    }
    return *service;
}

void LanguageService::resetInstance(KeyValueStore *store) {
    instancePtr() = std::make_unique<LanguageService>(store);
    instancePtr()->applyStoredChoice();
}

QString LanguageService::localeFor(const QString &code) {
    static const QHash<QString, QString> mapping{
        {QStringLiteral("en"), QStringLiteral("en_US")}, {QStringLiteral("en_US"), QStringLiteral("en_US")},
        {QStringLiteral("es"), QStringLiteral("es_ES")}, {QStringLiteral("es_ES"), QStringLiteral("es_ES")},
        {QStringLiteral("fr"), QStringLiteral("fr_FR")}, {QStringLiteral("fr_FR"), QStringLiteral("fr_FR")},
        {QStringLiteral("ru"), QStringLiteral("ru_RU")}, {QStringLiteral("ru_RU"), QStringLiteral("ru_RU")},
        {QStringLiteral("zh"), QStringLiteral("zh_CN")}, {QStringLiteral("zh_CN"), QStringLiteral("zh_CN")},
    };
    return mapping.value(code, QStringLiteral("en_US"));
}

QStringList LanguageService::localeIds() {
    return {QStringLiteral("en_US"), QStringLiteral("es_ES"), QStringLiteral("fr_FR"), QStringLiteral("ru_RU"),
            QStringLiteral("zh_CN")};
}

QString LanguageService::displayName(const QString &localeId) {
    static const QHash<QString, QString> names{
        {QStringLiteral("en_US"), QStringLiteral("English")},      {QStringLiteral("es_ES"), QStringLiteral("Español")},
        {QStringLiteral("fr_FR"), QStringLiteral("Français")},     {QStringLiteral("ru_RU"), QStringLiteral("Русский язык")},
        {QStringLiteral("zh_CN"), QStringLiteral("简体中文")},
    };
    return names.value(localeId);
}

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

bool LanguageService::hasKey(const QString &localeId, const QString &key) const { return table(localeId).contains(key); }

QStringList LanguageService::keys(const QString &localeId) const { return table(localeId).keys(); }

QString LanguageService::tIn(const QString &localeId, const QString &key) const {
    const auto &chosen = table(localeFor(localeId));
    if (auto it = chosen.find(key); it != chosen.end())
        return it.value();
    const auto &english = table(QStringLiteral("en_US"));
    auto en = english.find(key);
    return en != english.end() ? en.value() : key;
}

QString LanguageService::t(const QString &key, const Values &values) const {
    const auto &current = table(m_lang);
    auto it = current.find(key);
    QString text;
    if (it != current.end()) {
        text = it.value();
    } else {
        const auto &english = table(QStringLiteral("en_US"));
        auto en = english.find(key);
        text = en != english.end() ? en.value() : key;
    }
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

void LanguageService::applyStoredChoice() {
    const QString stored = m_store->value(QStringLiteral("language")).value_or(QString());
    apply(localeFor(stored.isEmpty() ? QStringLiteral("en_US") : stored), true);
}

bool LanguageService::changeLanguage(const QString &code) { return apply(localeFor(code), false); }

void LanguageService::setSessionLanguage(const QString &code) {
    m_lang = localeFor(code);
    table(m_lang);
    emit languageChanged(m_lang);
}

bool LanguageService::apply(const QString &localeId, bool startUp) {
    m_lang = localeId;
    table(localeId);
    const bool saved = m_store->setValue(QStringLiteral("language"), localeId);
    if (!saved)
        qCWarning(lcI18n).noquote() << "The language choice" << localeId << "could not be saved";
    emit languageChanged(localeId);
    if (m_trayCommand) {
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
