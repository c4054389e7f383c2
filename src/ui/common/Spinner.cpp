/*
 * Draws a ring and over it a white arc, turned by a timer that runs only between show and hide.
 */
#include "ui/common/Spinner.h"

#include "ui/common/Theme.h"

#include <QPainter>

namespace kv20 {

Spinner::Spinner(QWidget *parent, int size) : QWidget(parent) {
    setFixedSize(size, size);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(theme::spinnerTrack, 2.5));
    p.drawEllipse(box);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Angles are sixteenths of a degree, counter-clockwise when positive, so the minus turns the
    // 100° arc clockwise.
    p.drawArc(box, -m_angle * 16, 100 * 16);
}

void Spinner::showEvent(QShowEvent *) {
    m_timer.start();
}
void Spinner::hideEvent(QHideEvent *) {
    m_timer.stop();
}

} // namespace kv20
