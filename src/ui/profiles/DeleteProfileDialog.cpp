#include "ui/profiles/DeleteProfileDialog.h"

#include "i18n/LanguageService.h"
#include "ui/common/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv20 {

DeleteProfileDialog::DeleteProfileDialog(LanguageService *language, const QString &shownName, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("deleteProfileDialog"));
    setModal(true);
    setMinimumWidth(560);
    setWindowTitle(language->t(QStringLiteral("delConfigFile")));
    setStyleSheet(
        theme::sheet(QStringLiteral(R"(
QLabel { color: white; }
QPushButton#danger { background: %1; color: white; border: none; border-radius: {{radius}}px; }
QPushButton#danger:hover { background: %2; }
QPushButton:focus { border: 2px solid white; }
)")
                         .arg(theme::css(theme::error), theme::css(theme::withOpacity(theme::error, 0.85f)))));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 20);
    column->setSpacing(16);
    auto *title = new QLabel(language->t(QStringLiteral("delConfigFile")), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(theme::sheet(QStringLiteral("font-size: {{titleFontPx}}px; font-weight: 600;")));
    column->addWidget(title);

    m_question = new QLabel(this);
    m_question->setObjectName(QStringLiteral("question"));
    m_question->setTextFormat(Qt::RichText);
    m_question->setAlignment(Qt::AlignCenter);
    m_question->setWordWrap(true);
    m_question->setText(language->t(QStringLiteral("sureDelPre")).toHtmlEscaped() + QStringLiteral("<b>") +
                        shownName.toHtmlEscaped() + QStringLiteral("</b>") +
                        language->t(QStringLiteral("sureDelAfter")).toHtmlEscaped());
    column->addWidget(m_question);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(12);
    footer->addStretch(1);
    m_delete = new QPushButton(language->t(QStringLiteral("delete")), this);
    m_delete->setObjectName(QStringLiteral("danger"));
    m_delete->setMinimumWidth(100);
    m_delete->setFixedHeight(40);
    m_delete->setAutoDefault(false);
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
    auto *cancel = new QPushButton(language->t(QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("outline"));
    cancel->setMinimumWidth(100);
    cancel->setFixedHeight(40);
    // A deletion cannot be undone: Enter alone does not choose it.
    cancel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(m_delete);
    footer->addWidget(cancel);
    footer->addStretch(1);
    column->addLayout(footer);
    cancel->setFocus();
}

} // namespace kv20
