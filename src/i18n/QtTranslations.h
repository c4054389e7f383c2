#pragma once

#include <QObject>
#include <QString>

class QTranslator;

namespace kv20 {

class LanguageService;

// Qt's own texts (the file dialogs Qt draws itself, the standard buttons, a text field's context
// menu) in the UI language: Qt's translation of the chosen language is installed in the
// application and replaced when the language changes. English needs none.
class QtTranslations : public QObject {
    Q_OBJECT
public:
    explicit QtTranslations(LanguageService *language, QObject *parent = nullptr);
    ~QtTranslations() override;

    // Where Qt's translations are looked for; Qt's own directory unless a test points elsewhere.
    static QString directory();
    // The locale whose Qt translation is installed now, or empty when none is.
    QString installedLocale() const { return m_installed; }

private:
    void follow(const QString &localeId);

    QTranslator *m_translator = nullptr;
    QString m_installed;
};

} // namespace kv20
