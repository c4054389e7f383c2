/*
 * Shows one profile as a name button and a menu button, and turns clicks and menu choices into
 * signals that carry the row's position. The row changes no profile itself: its owner calls
 * showProfile with new state, and the signals report whichever position was set last.
 */
#include "ui/profiles/ProfileRow.h"

#include "i18n/LanguageService.h"
#include "ui/profiles/ProfileMenu.h"
#include "ui/profiles/ProfileMenuButton.h"
#include "ui/profiles/ProfileNameButton.h"

#include <QHBoxLayout>
#include <QStyle>

namespace kv20 {

ProfileRow::ProfileRow(LanguageService *language, QWidget *parent) : QFrame(parent), m_language(language) {
    setObjectName(QStringLiteral("profileRow"));
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_StyledBackground);
    // 64 px, or more while a long name takes a third line.
    setMinimumHeight(64);
    // The height follows the size hint, so a row grows with its wrapped name but takes no spare
    // height from the list.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setProperty("role", QStringLiteral("profileRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 24, 0); // 24 px from the edge, after the 4 px mark's room
    row->setSpacing(8);
    m_name = new ProfileNameButton(this);
    m_name->setMinimumHeight(40);
    row->addWidget(m_name, 1);
    m_menu = new ProfileMenu(this);
    // The actions start without text; retranslate, called at the end of the constructor, fills
    // them in.
    m_rename = m_menu->addAction(QString());
    m_export = m_menu->addAction(QString());
    m_delete = m_menu->addAction(QString());
    m_menuButton = new ProfileMenuButton(m_menu, this);
    row->addWidget(m_menuButton);

    connect(m_name, &QPushButton::clicked, this, [this] {
        // While a switch runs the names take no clicks.
        if (!m_switching)
            emit switchRequested(m_position);
    });
    // The position is read when the action is triggered, so a row reused for another profile
    // reports the new position without reconnecting.
    connect(m_rename, &QAction::triggered, this, [this] { emit renameRequested(m_position); });
    connect(m_export, &QAction::triggered, this, [this] { emit exportRequested(m_position); });
    connect(m_delete, &QAction::triggered, this, [this] { emit deleteRequested(m_position); });
    retranslate();
}

void ProfileRow::showProfile(int position, const QString &displayedName, bool active, bool switching) {
    m_position = position;
    // The built-in profile is never renamed or deleted.
    m_rename->setEnabled(position != 0);
    m_delete->setEnabled(position != 0);
    m_name->setName(displayedName, switching, m_language->t(QStringLiteral("profileSwitching")));
    // Told apart from the row's name button, which carries the plain name.
    m_menuButton->setAccessibleName(
        m_language->t(QStringLiteral("profileActions"), {{QStringLiteral("name"), displayedName}}));
    // Polishing restyles the widgets, so it is done only when a state has changed.
    if (active != m_active || switching != m_switching) {
        m_active = active;
        m_switching = switching;
        setProperty("active", active);
        setProperty("switching", switching);
        // Style sheet rules that test a property are not evaluated again when it changes, hence
        // the unpolish and polish. The name button is included because its look depends on the
        // row's state.
        for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_name)}) {
            w->style()->unpolish(w);
            w->style()->polish(w);
        }
        m_name->setName(displayedName, switching, m_language->t(QStringLiteral("profileSwitching")));
    }
}

void ProfileRow::retranslate() {
    m_rename->setText(m_language->t(QStringLiteral("rename")));
    m_export->setText(m_language->t(QStringLiteral("export")));
    m_delete->setText(m_language->t(QStringLiteral("delete")));
    // Built from the action texts just set, so it must follow them: in English it would read like
    // "Rename, Export, Delete".
    m_menuButton->setAccessibleDescription(
        QStringList{m_rename->text(), m_export->text(), m_delete->text()}.join(QStringLiteral(", ")));
}

} // namespace kv20
