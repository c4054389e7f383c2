/*
 * Asks what to do with unsaved work and reports the answer through a single chosen signal. The
 * three buttons, the cross and a rejection such as Esc all end in choose, which lets only the
 * first answer through, emits it and closes the dialog. Closing also deletes it, so whoever keeps
 * a pointer to it needs one that notices, such as QPointer.
 */
#include "ui/macros/MacroExitDialog.h"

#include "i18n/LanguageService.h"
#include "ui/macros/MacroIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv20 {

MacroExitDialog::MacroExitDialog(LanguageService *language, bool large, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("macroExitDialog"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // Texts are looked up once, while the dialog is built; without a language service the key
    // itself is shown.
    const auto t = [language](const char *key) {
        return language ? language->t(QString::fromLatin1(key)) : QString::fromLatin1(key);
    };
    setWindowTitle(t("tips"));
    setProperty("role", QStringLiteral("macroPopover"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 16, 24);
    column->setSpacing(large ? 32 : 20);
    auto *head = new QHBoxLayout;
    m_title = new QLabel(t("tips"), this);
    m_title->setProperty("role", QStringLiteral("macroExitTitle"));
    m_close = new QToolButton(this);
    m_close->setIcon(QIcon(MacroIcons::pixmap(QStringLiteral("cross"), QSize(20, 20), Qt::white, 2.0)));
    m_close->setIconSize(QSize(20, 20));
    m_close->setAccessibleName(t("cancel"));
    m_close->setToolTip(m_close->accessibleName());
    m_close->setAutoRaise(true);
    m_close->setProperty("role", QStringLiteral("macroClose"));
    connect(m_close, &QToolButton::clicked, this, [this] { choose(Choice::Stay); });
    head->addWidget(m_title);
    head->addStretch();
    head->addWidget(m_close);
    column->addLayout(head);

    m_text = new QLabel(t("isSave"), this);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    column->addWidget(m_text);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    m_saveExit = new QPushButton(t("saveExit"), this);
    m_saveExit->setProperty("role", QStringLiteral("macroSaveExit"));
    m_directExit = new QPushButton(t("directExit"), this);
    m_directExit->setProperty("role", QStringLiteral("macroDirectExit"));
    m_cancel = new QPushButton(t("cancel"), this);
    m_cancel->setObjectName(QStringLiteral("outline"));
    for (QPushButton *button : {m_saveExit, m_directExit, m_cancel}) {
        button->setMinimumHeight(40);
        // Room for the whole text in every language (the outlined button's own hint falls short).
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 40);
        button->setCursor(Qt::PointingHandCursor);
        // Push buttons in a QDialog are auto-default and take over as default button when focused.
        // Switched off here, so the default set below stays with m_saveExit.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    m_saveExit->setDefault(true);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(m_saveExit, &QPushButton::clicked, this, [this] { choose(Choice::SaveAndExit); });
    connect(m_directExit, &QPushButton::clicked, this, [this] { choose(Choice::ExitDirectly); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { choose(Choice::Stay); });
    // Esc rejects: it stays, as Cancel does.
    connect(this, &QDialog::rejected, this, [this] { choose(Choice::Stay); });

    // Never narrower than its buttons with their whole texts.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    m_text->setMinimumWidth(large ? 600 : 420);
    if (large)
        m_text->setMinimumHeight(120);
}

// close() on a visible QDialog rejects it, and the rejected signal leads back here with Stay.
// After Save and exit, m_chosen is already set by then, so that second call returns and no Stay
// follows the real answer.
void MacroExitDialog::choose(Choice choice) {
    if (m_chosen)
        return;
    m_chosen = true;
    // Emitted before close(), while the dialog is still open and intact for its listeners.
    emit chosen(choice);
    close();
}

} // namespace kv20
