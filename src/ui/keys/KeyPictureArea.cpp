/*
 * Draws the product picture and, over it, two leader lines and a dot for each entry of m_marks.
 * The setters store their value and ask for a repaint; paintEvent() then moves the painter to
 * origin(), so picture and marks share coordinates measured from the column's corner. With the
 * picture switched off the marks are not drawn either.
 */
#include "ui/keys/KeyPictureArea.h"

#include "ui/common/Theme.h"

#include <QPainter>

namespace kv20 {

namespace {

// A missing or non-numeric entry reads as 0, so an incomplete layout still draws.
double number(const QJsonObject &o, const char *name) {
    return o.value(QLatin1String(name)).toDouble();
}

} // namespace

KeyPictureArea::KeyPictureArea(QWidget *parent)
    : QWidget(parent), m_picture(QPixmap::fromImage(theme::productPicture())) {
    setObjectName(QStringLiteral("keyPictureArea"));
}

// An area of 400 x 600 gives (74, 32), from (400 - 252) / 2 and (600 - 536) / 2; at height 500 the
// -18 is raised to 0.
QPoint KeyPictureArea::origin() const {
    // Centred both ways; in an area lower than the column the top stays in view.
    return {m_originX.value_or((width() - kBoxWidth) / 2), std::max(0, (height() - kColumnHeight) / 2)};
}

void KeyPictureArea::setOriginX(std::optional<int> x) {
    if (x == m_originX)
        return;
    m_originX = x;
    update();
}

void KeyPictureArea::setMarks(const QList<Marks> &marks) {
    m_marks = marks;
    update();
}

void KeyPictureArea::setPictureShown(bool shown) {
    m_pictureShown = shown;
    update();
}

void KeyPictureArea::paintEvent(QPaintEvent *) {
    if (!m_pictureShown)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(origin());
    if (!m_picture.isNull()) {
        // Keeps the picture's proportions at the fixed width: 500 x 900 becomes 250 x 450.
        const qreal height = qreal(m_picture.height()) * kPictureWidth / m_picture.width();
        painter.drawPixmap(QRectF(QPointF(kPictureOffset), QSizeF(kPictureWidth, height)), m_picture,
                           QRectF(m_picture.rect()));
    }
    for (const Marks &m : m_marks) {
        const QColor colour = m.selected ? theme::accent : theme::outlineBorder;
        const QJsonObject &l = m.layout;
        painter.fillRect(QRectF(number(l, "line1Left"), number(l, "line1Top"), number(l, "line1Width"), 1), colour);
        // The second line turns about its own centre.
        const QRectF line2(number(l, "line2Left"), number(l, "line2Top"), number(l, "line2Width"), 1);
        painter.save();
        painter.translate(line2.center());
        painter.rotate(number(l, "line2Rotate"));
        painter.fillRect(line2.translated(-line2.center()), colour);
        painter.restore();
        painter.setPen(QPen(theme::keyDotRim, 1));
        painter.setBrush(colour);
        // Pulled in by half a pixel so the 1-wide rim stays inside the 12 x 12 box.
        painter.drawEllipse(
            QRectF(number(l, "keyDotLeft"), number(l, "keyDotTop"), kDotSize, kDotSize).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace kv20
