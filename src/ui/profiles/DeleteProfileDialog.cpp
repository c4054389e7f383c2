/*
 * Builds the question as rich text around the profile's name and turns the action button's signal
 * straight into acceptance of the dialog.
 */
#include "ui/profiles/DeleteProfileDialog.h"

#include "i18n/LanguageService.h"

namespace kv20 {

DeleteProfileDialog::DeleteProfileDialog(LanguageService *language, const QString &shownName, QWidget *parent)
    : ConfirmDialog(parent) {
    setBodyFormat(Qt::RichText);
    // The name and the text around it are escaped because the body is rich text: a name like A<B
    // shows as typed.
    setTexts(language->t(QStringLiteral("delConfigFile")),
             language->t(QStringLiteral("sureDelPre")).toHtmlEscaped() + QStringLiteral("<b>") +
                 shownName.toHtmlEscaped() + QStringLiteral("</b>") +
                 language->t(QStringLiteral("sureDelAfter")).toHtmlEscaped(),
             language->t(QStringLiteral("cancel")), language->t(QStringLiteral("delete")));
    connect(this, &ConfirmDialog::actionRequested, this, &QDialog::accept);
}

} // namespace kv20
