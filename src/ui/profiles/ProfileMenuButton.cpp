#include "ui/profiles/ProfileMenuButton.h"

#include "ui/common/Theme.h"
#include "ui/profiles/ProfileMenu.h"

#include <QCursor>
#include <QKeyEvent>
#include <QTimer>

namespace kv20 {

ProfileMenuButton::ProfileMenuButton(ProfileMenu *menu, QWidget *parent) : QPushButton(parent), m_menu(menu) {
    setObjectName(QStringLiteral("profileMenuButton"));
    setFixedSize(32, 32);
    setIcon(QIcon(theme::svgPixmap(QStringLiteral(":/assets/svgs/dots.svg"), 20, Qt::white, devicePixelRatioF())));
    setIconSize(QSize(20, 20));
    setCursor(Qt::PointingHandCursor);
    // A click (or Space, or the accessibility press) opens the menu as pointing at it does.
    connect(this, &QPushButton::clicked, this, [this] { openMenu(!underMouse()); });
    // While the menu is open it holds the pointer, so neither this button nor its row hears the
    // pointer leave: once it closes, both look again where the pointer is.
    connect(m_menu, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, &ProfileMenuButton::followPointer); });
}

void ProfileMenuButton::followPointer() {
    for (QWidget *widget : {static_cast<QWidget *>(this), parentWidget()}) {
        if (!widget)
            continue;
        const bool under = widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(QCursor::pos()));
        if (widget->underMouse() != under) {
            widget->setAttribute(Qt::WA_UnderMouse, under);
            widget->update();
        }
    }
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
