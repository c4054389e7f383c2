#include "i18n/QtTranslations.h"

#include "i18n/LanguageService.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kv20 {

QtTranslations::QtTranslations(LanguageService *language, QObject *parent)
    : QObject(parent), m_translator(new QTranslator(this)) {
    connect(language, &LanguageService::languageChanged, this, &QtTranslations::follow);
    follow(language->lang());
}

QtTranslations::~QtTranslations() {
    QCoreApplication::removeTranslator(m_translator);
}

QString QtTranslations::directory() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

void QtTranslations::follow(const QString &localeId) {
    if (localeId == m_installed)
        return;
    // Removing the translator and installing the new one each send the windows a LanguageChange,
    // on which Qt's own widgets take their texts again.
    QCoreApplication::removeTranslator(m_translator);
    m_installed.clear();
    const QLocale locale(localeId);
    if (locale.language() == QLocale::English)
        return;
    // qtbase_zh_CN.qm for Chinese, qtbase_fr.qm for fr_FR: QTranslator tries the full name first.
    if (!m_translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), directory())) {
        qCWarning(lcI18n).noquote() << "No Qt translation for" << localeId << "in" << directory()
                                    << "; Qt's own dialogs stay in English";
        return;
    }
    QCoreApplication::installTranslator(m_translator);
    m_installed = localeId;
}

} // namespace kv20
