/*
 * Paints a triangle as a focusable button and repaints it when its direction changes. A click does
 * not turn it: the owner reacts to the button's signal and calls setPointsDown.
 */
#include "ui/macros/MacroDirectionMark.h"

#include "ui/common/Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace kv20 {

MacroDirectionMark::MacroDirectionMark(QWidget *parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
}

void MacroDirectionMark::setPointsDown(bool pointsDown) {
    if (m_down == pointsDown)
        return;
    m_down = pointsDown;
    update();
}

// Return and Enter click at once and never reach the base class, so one press cannot count twice;
// other keys keep the usual button handling.
void MacroDirectionMark::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void MacroDirectionMark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF((width() - kTriangle.width()) / 2.0, (height() - kTriangle.height()) / 2.0),
                     QSizeF(kTriangle));
    QPainterPath triangle;
    if (m_down) {
        triangle.moveTo(box.topLeft());
        triangle.lineTo(box.topRight());
        triangle.lineTo(box.center().x(), box.bottom());
    } else {
        triangle.moveTo(box.bottomLeft());
        triangle.lineTo(box.bottomRight());
        triangle.lineTo(box.center().x(), box.top());
    }
    triangle.closeSubpath();
    painter.fillPath(triangle, theme::accent);
    if (hasFocus()) {
        // The outline is inset by 0.75, half the pen's 1.5, so the whole stroke stays inside the
        // widget.
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    }
}

} // namespace kv20
