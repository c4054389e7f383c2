#include "ui/profiles/ProfileMenu.h"

#include "ui/common/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kv20 {

ProfileMenu::ProfileMenu(QWidget *parent) : QMenu(parent) {
    setObjectName(QStringLiteral("profileMenu"));
    setMinimumWidth(120);
    setMouseTracking(true);
    // A choice made through assistive technology triggers the action without closing the menu.
    connect(this, &QMenu::triggered, this, &QMenu::close);
    // Its top padding leaves room for the arrow (kArrowHeight), in the global sheet's "profileMenu".
    setProperty("role", QStringLiteral("profileMenu"));
}

void ProfileMenu::openAt(QWidget *anchor, bool fromKeyboard) {
    m_anchor = anchor;
    const QSize size = sizeHint();
    popup(anchor->mapToGlobal(QPoint(anchor->width() - size.width(), anchor->height())));
    if (fromKeyboard) {
        for (QAction *action : actions())
            if (action->isEnabled() && !action->isSeparator()) {
                setActiveAction(action);
                break;
            }
    }
}

void ProfileMenu::mouseMoveEvent(QMouseEvent *event) {
    const QPoint global = event->globalPosition().toPoint();
    const bool overMenu = rect().contains(event->position().toPoint());
    const bool overAnchor = m_anchor && QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()).contains(global);
    if (!overMenu && !overAnchor) {
        close();
        return;
    }
    QAction *action = overMenu ? actionAt(event->position().toPoint()) : nullptr;
    setCursor(action && !action->isEnabled() ? Qt::ForbiddenCursor : Qt::ArrowCursor);
    QMenu::mouseMoveEvent(event);
}

void ProfileMenu::paintEvent(QPaintEvent *event) {
    QMenu::paintEvent(event);
    // The triangle points up at the button, whose middle lies this far from the menu's right edge.
    const int fromRight = m_anchor ? m_anchor->width() / 2 : 16;
    const qreal tip = width() - fromRight;
    QPainterPath arrow;
    arrow.moveTo(tip - kArrowHeight, 2 + kArrowHeight);
    arrow.lineTo(tip, 2);
    arrow.lineTo(tip + kArrowHeight, 2 + kArrowHeight);
    arrow.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(arrow, theme::menuBorder);
}

} // namespace kv20
