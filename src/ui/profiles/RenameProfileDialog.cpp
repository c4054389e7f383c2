#include "ui/profiles/RenameProfileDialog.h"

#include "i18n/LanguageService.h"
#include "profiles/ProfileNames.h"
#include "ui/common/DialogFooter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kv20 {

RenameProfileDialog::RenameProfileDialog(LanguageService *language, const QString &storedName, Check check,
                                         QWidget *parent)
    : QDialog(parent), m_check(std::move(check)) {
    setObjectName(QStringLiteral("renameProfileDialog"));
    setModal(true);
    setMinimumWidth(560);
    setWindowTitle(language->t(QStringLiteral("rename")));
    setProperty("role", QStringLiteral("renameProfile"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 20);
    column->setSpacing(12);
    auto *title = new QLabel(language->t(QStringLiteral("rename")), this);
    title->setProperty("role", QStringLiteral("renameTitle"));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(title);

    auto *label = new QLabel(language->t(QStringLiteral("enterConfigName")), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    m_field = new QLineEdit(storedName, this);
    m_field->setObjectName(QStringLiteral("profileName"));
    m_field->setFixedHeight(40);
    // Typing stops at the limit, but a longer stored name (an imported one) is shown whole, with the
    // length error once it is edited, rather than cut without a word.
    m_field->setMaxLength(std::max<int>(ProfileNames::kMaxLength, storedName.size()));
    m_field->setPlaceholderText(language->t(QStringLiteral("enterConfigName")));
    m_field->setAccessibleName(language->t(QStringLiteral("enterConfigName")));
    label->setBuddy(m_field);
    column->addWidget(m_field);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("error"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setProperty("role", QStringLiteral("renameError"));
    column->addWidget(m_errorLabel);

    const DialogFooter footer = DialogFooter::create(this, language, 100);
    m_ok = footer.ok;
    column->addLayout(footer.layout);

    connect(m_field, &QLineEdit::textChanged, this, &RenameProfileDialog::update);
    // The stored name shows without an error, whatever the rules would say of it.
    m_errorLabel->setVisible(false);
    m_field->selectAll();
    m_field->setFocus();
}

QString RenameProfileDialog::name() const {
    return m_field->text();
}

void RenameProfileDialog::accept() {
    // Enter in the field reaches here too: the same rule as the OK button.
    if (!m_ok->isEnabled())
        return;
    QDialog::accept();
}

void RenameProfileDialog::update(const QString &text) {
    m_error = m_check(text);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_ok->setEnabled(m_error.isEmpty() && !text.isEmpty());
}

} // namespace kv20
