/*
 * Asks for confirmation by filling the shared dialog with translated texts; a press of the action
 * button accepts it.
 */
#include "ui/keys/ResetKeysDialog.h"

#include "i18n/LanguageService.h"

namespace kv20 {

ResetKeysDialog::ResetKeysDialog(LanguageService *language, QWidget *parent)
    : ConfirmDialog(parent), m_language(language) {
    addCloseButton();
    addWarningMark();
    connect(this, &ConfirmDialog::actionRequested, this, &QDialog::accept);
    // The first texts are set by hand, since languageChanged reports later switches.
    retranslate();
    connect(m_language, &LanguageService::languageChanged, this, &ResetKeysDialog::retranslate);
}

void ResetKeysDialog::retranslate() {
    setTexts(m_language->t(QStringLiteral("tips")), m_language->t(QStringLiteral("restAllDefaultComfirm")),
             m_language->t(QStringLiteral("cancel")), m_language->t(QStringLiteral("reset")));
}

} // namespace kv20
