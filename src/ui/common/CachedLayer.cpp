/*
 * Draws a widget from a stored picture of itself and its children, rendering it again only when
 * their look may have changed. Changes are noticed in two ways: the event filter clears a flag for
 * those that arrive as events, and each draw compares a hash of the visible state with the one the
 * picture was made for. The picture is then blended directly into the window's image where its
 * pixels line up, and goes through the painter otherwise.
 */
#include "ui/common/CachedLayer.h"

#include "ui/common/PixelBlend.h"
#include "ui/common/WindowImage.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstring>

namespace kv20 {

namespace {
quint64 mixed(quint64 h, quint64 value) {
    h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// Text, pictures and pressed state are read for labels and buttons only; other kinds of widget
// count by geometry, flags and style sheet.
quint64 stateOf(const QWidget *w) {
    quint64 h = 0;
    const QRect g = w->geometry();
    // The cast to 32 bits keeps a negative y out of the half that holds x: -1 fills the low 32
    // bits only.
    h = mixed(h, quint64(quint32(g.x())) << 32 | quint32(g.y()));
    h = mixed(h, quint64(quint32(g.width())) << 32 | quint32(g.height()));
    // One bit per flag, so combinations stay distinct: visible and enabled alone give 1 + 8 = 9.
    h = mixed(h, quint64(w->isVisible()) | quint64(w->underMouse()) << 1 | quint64(w->hasFocus()) << 2 |
                     quint64(w->isEnabled()) << 3);
    h = mixed(h, qHash(w->styleSheet()));
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        h = mixed(h, qHash(label->text()));
        h = mixed(h, quint64(label->pixmap().cacheKey()));
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        h = mixed(h, qHash(button->text()));
        h = mixed(h, quint64(button->icon().cacheKey()));
        h = mixed(h, quint64(button->isDown()) | quint64(button->isChecked()) << 1);
    }
    return h;
}
} // namespace

CachedLayer::CachedLayer(QWidget *widget) : QGraphicsEffect(widget), m_widget(widget) {
    watch(widget);
}

CachedLayer *CachedLayer::apply(QWidget *widget) {
    auto *layer = new CachedLayer(widget);
    // The widget takes ownership of the effect and deletes the one it had before.
    widget->setGraphicsEffect(layer);
    return layer;
}

void CachedLayer::watch(QObject *object) {
    // Installing the same filter again does not double it, so a child that is added back is still
    // handled once per event.
    object->installEventFilter(this);
    for (QObject *child : object->children())
        if (child->isWidgetType())
            watch(child);
}

bool CachedLayer::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
            watch(child);
        m_valid = false;
        break;
    case QEvent::ChildRemoved:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LanguageChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ActivationChange:
    case QEvent::UpdateLater:
        m_valid = false;
        break;
    default:
        break;
    }
    // The filter only observes: the base returns false and the event goes on to its widget.
    return QGraphicsEffect::eventFilter(watched, event);
}

quint64 CachedLayer::state() const {
    quint64 h = stateOf(m_widget);
    for (const QWidget *child : m_widget->findChildren<QWidget *>())
        h = mixed(h, stateOf(child));
    return h;
}

void CachedLayer::draw(QPainter *painter) {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    quint64 ratioBits;
    // The bits are copied because a conversion to an integer would make 1.25 and 1.5 the same
    // ratio.
    std::memcpy(&ratioBits, &ratio, sizeof ratioBits);
    const quint64 now = mixed(state(), ratioBits);
    if (!m_valid || now != m_state || m_picture.isNull()) {
        // The widget and its children drawn on a transparent ground at the painter's pixel ratio.
        m_picture = sourcePixmap(Qt::LogicalCoordinates, &m_offset, QGraphicsEffect::NoPad)
                        .toImage()
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_state = now;
        m_valid = true;
        ++m_renders;
    }
    // Nothing could be rendered, so the source is drawn directly; the null picture makes the next
    // draw try again.
    if (m_picture.isNull()) {
        drawSource(painter);
        return;
    }
    // Blended row by row where the window is being repainted: the painter's own source-over, pixel
    // for pixel, without its general path for many-rectangle clips.
    const QPointF shift = QPointF(m_offset) * ratio;
    // Direct blending needs whole device pixels: at ratio 1.25 an offset of 4 lands on 5, but 3
    // lands on 3.75 and is left to the painter.
    const bool whole = std::abs(m_picture.devicePixelRatio() - ratio) < 1e-9 &&
                       std::abs(shift.x() - std::round(shift.x())) < 1e-9 &&
                       std::abs(shift.y() - std::round(shift.y())) < 1e-9;
    const std::optional<WindowImage> target = whole ? windowImage(*painter, ratio) : std::nullopt;
    if (!target) {
        painter->drawImage(m_offset, m_picture);
        return;
    }
    const QPoint origin = target->origin + QPoint(int(std::lround(shift.x())), int(std::lround(shift.y())));
    const qsizetype stride = target->image->bytesPerLine();
    uchar *bits = target->image->bits();
    // The intersection keeps reads inside the picture, and a region's rectangles do not overlap,
    // so no translucent pixel is blended twice. With origin (10, 20), target pixel (12, 25) takes
    // picture pixel (2, 5).
    for (const QRect &r : target->area.intersected(m_picture.rect().translated(origin)))
        for (int y = r.top(); y <= r.bottom(); ++y)
            pixels::overLine(reinterpret_cast<quint32 *>(bits + y * stride) + r.left(),
                             reinterpret_cast<const quint32 *>(m_picture.constScanLine(y - origin.y())) +
                                 (r.left() - origin.x()),
                             r.width());
}

} // namespace kv20
