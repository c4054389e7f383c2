/*
 * Combines a clickable button with a drag source: the press position is stored, and each later
 * move is measured against it until a drag starts or the base class handles the move.
 */
#include "ui/common/PayloadButton.h"

#include "ui/common/KeyPayload.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

namespace kv20 {

PayloadButton::PayloadButton(QWidget *parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QPoint PayloadButton::dragHotSpot(const QPixmap &picture, const QPoint &) const {
    // The pixmap's size is in physical pixels and the hot spot in logical ones: 120 by 60 at a
    // ratio of 2 gives (30, 15).
    return QPoint(picture.width() / 2, picture.height() / 2) / picture.devicePixelRatio();
}

// Enter picks the function as Space does.
void PayloadButton::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Holding Enter down clicks once, not at every key repeat.
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PayloadButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void PayloadButton::mouseMoveEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    // The picture is drawn only if the move really starts a drag.
    const bool dragged = KeyPayload::dragOnMove(this, event, m_pressPos, m_payload, [this, at](QPoint &hotSpot) {
        const QPixmap picture = dragPixmap();
        hotSpot = dragHotSpot(picture, at);
        return picture;
    });
    if (!dragged)
        QAbstractButton::mouseMoveEvent(event);
}

} // namespace kv20
