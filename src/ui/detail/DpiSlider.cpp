#include "ui/detail/DpiSlider.h"

#include "ui/common/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv20 {

namespace {

constexpr int kMarkFontPx = theme::kSmallFontPx;
constexpr int kLabelGap = 6;   // between the numbers and the track
constexpr int kShadowRoom = 4; // under the track, for the thumb's shadow
constexpr int kDotSize = 6;
constexpr int kSidePadding = 24; // room for half a number at either end of the track
const QColor kTrack{"#e0e0e0"};
const QColor kNoLevel{"#0066FF"};

QFont markFont(const QFont &base) {
    QFont font = base;
    font.setPixelSize(kMarkFontPx);
    return font;
}

} // namespace

DpiSlider::DpiSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent), m_color(kNoLevel) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractSlider::valueChanged, this, [this](int value) {
        if (!m_showing && !isSliderDown())
            emit committed(value);
    });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] { emit committed(value()); });
}

void DpiSlider::setLevelColor(const QColor &color) {
    const QColor shown = color.isValid() ? color : kNoLevel;
    if (shown == m_color)
        return;
    m_color = shown;
    update();
}

void DpiSlider::setMarks(const QList<int> &marks) {
    m_marks = marks;
    update();
}

void DpiSlider::showValue(int value) {
    m_showing = true;
    setValue(value);
    m_showing = false;
    update();
}

bool DpiSlider::markHighlighted(int mark) const {
    return std::abs(mark - value()) < 50;
}

int DpiSlider::trackLeft() const {
    return kSidePadding;
}

int DpiSlider::trackRight() const {
    return std::max(width() - kSidePadding, trackLeft() + 1);
}

int DpiSlider::trackTop() const {
    return QFontMetrics(markFont(font())).height() + kLabelGap;
}

int DpiSlider::positionOf(int v) const {
    const int span = maximum() - minimum();
    if (span <= 0)
        return trackLeft();
    const double fraction = double(v - minimum()) / span;
    return trackLeft() + int(std::lround(fraction * (trackRight() - trackLeft())));
}

int DpiSlider::valueAt(int x) const {
    const double fraction = std::clamp(double(x - trackLeft()) / (trackRight() - trackLeft()), 0.0, 1.0);
    const double raw = minimum() + fraction * (maximum() - minimum());
    const int step = std::max(singleStep(), 1);
    const int snapped = minimum() + int(std::lround((raw - minimum()) / step)) * step;
    return std::clamp(snapped, minimum(), maximum());
}

QSize DpiSlider::sizeHint() const {
    return {kPreferredWidth, trackTop() + kTrackHeight + kShadowRoom};
}

QSize DpiSlider::minimumSizeHint() const {
    return {kPreferredWidth / 3, sizeHint().height()};
}

void DpiSlider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = kTrackHeight / 2.0;
    const QRectF track(trackLeft() - radius, trackTop(), trackRight() - trackLeft() + kTrackHeight, kTrackHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(kTrack);
    p.drawRoundedRect(track, radius, radius);

    const int thumbX = positionOf(value());
    const qreal centreY = track.center().y();
    QRectF filled = track;
    filled.setRight(thumbX + radius);
    p.setBrush(m_color);
    p.drawRoundedRect(filled, radius, radius);

    // The numbers are placed left to right; one that would overlap the one before is left out, so
    // a narrow slider keeps every dot but only the numbers that can be read.
    const QFont font = markFont(this->font());
    const QFontMetrics metrics(font);
    p.setFont(font);
    int lastRight = std::numeric_limits<int>::min();
    for (int mark : m_marks) {
        const int x = positionOf(mark);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(Qt::white, markHighlighted(mark) ? 1.0f : 0.8f));
        p.drawEllipse(QPointF(x, centreY), kDotSize / 2.0, kDotSize / 2.0);

        const QString text = QString::number(mark);
        const int textWidth = metrics.horizontalAdvance(text);
        const int left = std::clamp(x - textWidth / 2, 0, std::max(width() - textWidth, 0));
        if (left < lastRight + 4)
            continue;
        lastRight = left + textWidth;
        p.setPen(Qt::white);
        p.drawText(QRect(left, 0, textWidth, metrics.height()), Qt::AlignCenter, text);
    }

    const QPointF thumb(thumbX, centreY);
    const qreal thumbRadius = kThumbSize / 2.0;
    QRadialGradient shadow(thumb + QPointF(0, 1.5), thumbRadius + 4);
    shadow.setColorAt(0.7, theme::withAlpha(Qt::black, 90));
    shadow.setColorAt(1.0, theme::withAlpha(Qt::black, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(thumb + QPointF(0, 1.5), thumbRadius + 4, thumbRadius + 4);
    p.setPen(QPen(m_color, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(thumb, thumbRadius - 1, thumbRadius - 1);
    if (hasFocus()) {
        p.setPen(QPen(theme::accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(thumb, thumbRadius + 3, thumbRadius + 3);
    }
}

void DpiSlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().toPoint().x()));
    event->accept();
}

void DpiSlider::mouseMoveEvent(QMouseEvent *event) {
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    setSliderPosition(valueAt(event->position().toPoint().x()));
    event->accept();
}

void DpiSlider::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !isSliderDown()) {
        event->ignore();
        return;
    }
    setSliderPosition(valueAt(event->position().toPoint().x()));
    setSliderDown(false);
    event->accept();
}

void DpiSlider::wheelEvent(QWheelEvent *event) {
    // A wheel turned over the page scrolls it; it does not rewrite the mouse's DPI.
    event->ignore();
}

} // namespace kv20
