#include "ui/profiles/ProfileMenuButton.h"

#include "ui/common/Theme.h"
#include "ui/profiles/ProfileMenu.h"

#include <QKeyEvent>

namespace kv20 {

ProfileMenuButton::ProfileMenuButton(ProfileMenu *menu, QWidget *parent) : QPushButton(parent), m_menu(menu) {
    setObjectName(QStringLiteral("profileMenuButton"));
    setFixedSize(32, 32);
    setIcon(QIcon(theme::svgPixmap(QStringLiteral(":/assets/svgs/dots.svg"), 20, Qt::white, devicePixelRatioF())));
    setIconSize(QSize(20, 20));
    setCursor(Qt::PointingHandCursor);
    // A click (or Space, or the accessibility press) opens the menu as pointing at it does.
    connect(this, &QPushButton::clicked, this, [this] { openMenu(!underMouse()); });
}

void ProfileMenuButton::openMenu(bool fromKeyboard) {
    if (!m_menu->isVisible())
        m_menu->openAt(this, fromKeyboard);
}

void ProfileMenuButton::enterEvent(QEnterEvent *event) {
    QPushButton::enterEvent(event);
    openMenu(false);
}

void ProfileMenuButton::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Down) {
        openMenu(true);
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace kv20
