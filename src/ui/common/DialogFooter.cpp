/*
 * Builds a centred row with an accepting and a rejecting button, wires both to the dialog and
 * hands the pieces back to the caller.
 */
#include "ui/common/DialogFooter.h"

#include "i18n/LanguageService.h"

#include <QDialog>

namespace kv20 {

DialogFooter DialogFooter::create(QDialog *dialog, LanguageService *language, int minWidth) {
    // The layout has no parent yet, so the caller must add it to the dialog's layout; the buttons
    // already belong to the dialog.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(12);
    footer->addStretch(1);
    auto *ok = new QPushButton(language->t(QStringLiteral("ok")), dialog);
    ok->setObjectName(QStringLiteral("primary"));
    ok->setMinimumWidth(minWidth);
    ok->setFixedHeight(40);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *cancel = new QPushButton(language->t(QStringLiteral("cancel")), dialog);
    cancel->setObjectName(QStringLiteral("outline"));
    cancel->setMinimumWidth(minWidth);
    cancel->setFixedHeight(40);
    // Keeps OK the default button even while Cancel has the focus.
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    footer->addWidget(ok);
    footer->addWidget(cancel);
    footer->addStretch(1);
    return {footer, ok, cancel};
}

} // namespace kv20
