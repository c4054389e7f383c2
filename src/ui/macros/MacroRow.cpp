/*
 * Paints and lays out one line of the macro list: a wide name button followed by two drawn glyph
 * buttons. The row fills its own background while the pointer is over it, and the children paint
 * only text or strokes, so that fill shows through them. Hover is not stored anywhere; the paint
 * code asks underMouse() each time, so a repaint has to follow when the pointer enters or leaves.
 * The name button can also render itself into a pixmap for dragging, with the same text layout as
 * on screen.
 */
#include "ui/macros/MacroRow.h"

#include "ui/common/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace kv20 {

namespace {
constexpr int kNameWidth = 208;
constexpr int kRowSide = 8;
constexpr int kRowVertical = 4;
constexpr int kIconGap = 12;
constexpr int kRowRadius = 6;

bool isEnter(const QKeyEvent *event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
} // namespace

GlyphButton::GlyphButton(Glyph glyph, QWidget *parent) : QAbstractButton(parent), m_glyph(glyph) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint on enter and leave, which the hover colour in paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

// Drawn on a 20 x 20 grid and scaled into `box`.
void GlyphButton::draw(QPainter &p, Glyph glyph, const QRectF &box, const QColor &colour) {
    // Other painters may call this with their own painter, so its transform, pen and brush are put
    // back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 20.0, box.height() / 20.0);
    // The width is in grid units and scales with the box: 1.6 pixels in a 20 pixel box, 3.2 in a
    // 40 pixel one.
    QPen pen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (glyph) {
    case Glyph::Pencil:
        path.moveTo(13.5, 3.5);
        path.lineTo(16.5, 6.5);
        path.lineTo(7, 16);
        path.lineTo(3.5, 16.5);
        path.lineTo(4, 13);
        path.closeSubpath();
        // A separate stroke across the shaft, parallel to the pencil's end edge and shifted 2
        // units left and 2 down.
        path.moveTo(11.5, 5.5);
        path.lineTo(14.5, 8.5);
        break;
    case Glyph::Bin:
        path.moveTo(3.5, 5.5);
        path.lineTo(16.5, 5.5);
        path.moveTo(8, 5.5);
        path.lineTo(8, 3.5);
        path.lineTo(12, 3.5);
        path.lineTo(12, 5.5);
        // The body is left open at the top, where the lid line already closes it.
        path.moveTo(5, 5.5);
        path.lineTo(6, 17);
        path.lineTo(14, 17);
        path.lineTo(15, 5.5);
        path.moveTo(8.5, 8.5);
        path.lineTo(8.5, 14);
        path.moveTo(11.5, 8.5);
        path.lineTo(11.5, 14);
        break;
    case Glyph::Plus:
        path.moveTo(10, 4);
        path.lineTo(10, 16);
        path.moveTo(4, 10);
        path.lineTo(16, 10);
        break;
    }
    p.drawPath(path);
    p.restore();
}

void GlyphButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Disabled is tested first, so a disabled button does not light up under the pointer.
    const QColor colour = !isEnabled() ? theme::dimmedText : (underMouse() ? theme::accentHover : QColor(Qt::white));
    // Centres the drawing in the fixed 24 x 24 button at scale 1, leaving 2 pixels on each side
    // for the focus ring.
    draw(p, m_glyph, QRectF(2, 2, 20, 20), colour);
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::accent, 2));
        // A 2 pixel pen is centred on its path, so insetting by 1 keeps the whole ring inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

void GlyphButton::keyPressEvent(QKeyEvent *event) {
    if (isEnter(event)) {
        // Holding Enter clicks once; the repeats are still consumed, so they do not travel on to
        // the parents.
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

MacroNameButton::MacroNameButton(QWidget *parent) : PayloadButton(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MacroNameButton::setMacroName(const QString &name) {
    // For "Cut & Paste" m_name keeps the single ampersand while the button text becomes "Cut &&
    // Paste".
    m_name = name;
    // The visible name is drawn from m_name; an ampersand in it must not become a shortcut.
    setText(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
    setToolTip(name);
    update();
}

QSize MacroNameButton::sizeHint() const {
    return {kNameWidth, fontMetrics().height() + 8};
}

void MacroNameButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(Qt::white);
    const QRect box = rect().adjusted(4, 0, -4, 0);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(m_name, Qt::ElideRight, box.width()));
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::accent, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

QPoint MacroNameButton::dragHotSpot(const QPixmap &, const QPoint &at) const {
    // The drag picture has the button's own size, so the point grabbed in the button is the same
    // point in the picture.
    return at;
}

QPixmap MacroNameButton::dragPixmap() const {
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 2, a 208 x 24 button gets 416 x 48 device pixels. Setting the ratio before the
    // painter opens lets the drawing below use widget coordinates.
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, and the corners outside the rounded rectangle are not
    // painted over.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::paletteItemMarked);
    p.drawRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
    p.setPen(Qt::white);
    // Must match the rectangle and eliding width in paintEvent(), or the text would shift or
    // shorten when a drag starts.
    p.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(m_name, Qt::ElideRight, width() - 8));
    return picture;
}

MacroRow::MacroRow(int position, QWidget *parent) : QWidget(parent), m_position(position) {
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kRowSide, kRowVertical, kRowSide, kRowVertical);
    row->setSpacing(kIconGap);
    m_name = new MacroNameButton(this);
    m_edit = new GlyphButton(GlyphButton::Glyph::Pencil, this);
    m_delete = new GlyphButton(GlyphButton::Glyph::Bin, this);
    // The stretch gives spare width to the name and keeps both glyph buttons at the right edge.
    row->addWidget(m_name, 1);
    row->addWidget(m_edit);
    row->addWidget(m_delete);
}

void MacroRow::paintEvent(QPaintEvent *) {
    // Stays true while the pointer is over a child, so the row remains lit when it moves onto the
    // name or a glyph.
    if (!underMouse())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::paletteItemHover);
    p.drawRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
}

bool MacroRow::event(QEvent *event) {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(event);
}

} // namespace kv20
