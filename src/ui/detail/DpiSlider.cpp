/*
 * Draws a horizontal slider with numbered marks above its track and turns mouse positions into
 * values. Painting, mark layout and the least width go through positionAt, which takes the width
 * as an argument so that widths the widget does not have yet can be tried. The mouse handlers go
 * the other way, through valueAt, and drive the QAbstractSlider state. A value is announced by
 * `committed` either from valueChanged or from sliderReleased, and m_showing and isSliderDown
 * decide which changes stay silent.
 */
#include "ui/detail/DpiSlider.h"

#include "ui/common/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kv20 {

namespace {

constexpr int kMarkFontPx = theme::kSmallFontPx;
constexpr int kLabelGap = 6;   // between the numbers and the track
constexpr int kShadowRoom = 4; // under the track, for the thumb's shadow
constexpr int kDotSize = 6;
constexpr int kSidePadding = 24; // room for half a number at either end of the track
constexpr int kMarkGap = 4;      // between two numbers on one line
constexpr int kMarkLines = 2;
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
    // Maximum lets a layout shrink the slider from sizeHint down to minimumSizeHint but not
    // stretch it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractSlider::valueChanged, this, [this](int value) {
        if (!m_showing && !isSliderDown())
            emit committed(value);
    });
    // A press and release that leaves the value as it was still commits it, since this does not
    // depend on valueChanged.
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
    // The least width depends on the marks, so the layout has to ask for it again.
    updateGeometry();
    update();
}

// setValue emits valueChanged before it returns, so the flag needs to be up only around that call.
void DpiSlider::showValue(int value) {
    m_showing = true;
    setValue(value);
    m_showing = false;
    update();
}

bool DpiSlider::markHighlighted(int mark) const {
    // Strictly less: with the value at 849 the mark 800 is highlighted, at 850 it is not.
    return std::abs(mark - value()) < 50;
}

int DpiSlider::trackLeft() const {
    return kSidePadding;
}

int DpiSlider::trackRightAt(int w) const {
    // At least one pixel of track remains on a very narrow widget, because valueAt divides by its
    // length.
    return std::max(w - kSidePadding, trackLeft() + 1);
}

int DpiSlider::trackRight() const {
    return trackRightAt(width());
}

int DpiSlider::trackTop() const {
    // Room for both lines is kept even when one is enough, so the track does not move with the
    // marks.
    return kMarkLines * QFontMetrics(markFont(font())).height() + kLabelGap;
}

int DpiSlider::positionAt(int v, int w) const {
    const int span = maximum() - minimum();
    // A range of a single value would divide by zero below.
    if (span <= 0)
        return trackLeft();
    // For a range of 100 to 12100 at width 600 the track runs from 24 to 576, so 3100 gives 0.25
    // and lands at 162.
    const double fraction = double(v - minimum()) / span;
    return trackLeft() + int(std::lround(fraction * (trackRightAt(w) - trackLeft())));
}

int DpiSlider::positionOf(int v) const {
    return positionAt(v, width());
}

QList<int> DpiSlider::markLines(const QList<int> &centres, const QList<int> &widths, int gap, int width) {
    QList<int> lines;
    // The right edge of the last number on each line.
    std::array<int, kMarkLines> lastRight;
    // Far left of every possible start, so the first number on a line always fits.
    lastRight.fill(std::numeric_limits<int>::min() / 2);
    for (qsizetype i = 0; i < centres.size(); ++i) {
        const int left = std::clamp(centres[i] - widths[i] / 2, 0, std::max(width - widths[i], 0));
        int line = 0;
        while (line < kMarkLines && left < lastRight[line] + gap)
            ++line;
        if (line == kMarkLines)
            return {};
        lastRight[line] = left + widths[i];
        lines << line;
    }
    return lines;
}

QList<QRect> DpiSlider::markRectsAt(int w) const {
    const QFontMetrics metrics(markFont(font()));
    QList<int> centres, widths;
    for (int mark : m_marks) {
        centres << positionAt(mark, w);
        widths << metrics.horizontalAdvance(QString::number(mark));
    }
    const QList<int> lines = markLines(centres, widths, kMarkGap, w);
    // Comparing sizes tells "does not fit" from "no marks", as both give an empty list.
    if (lines.size() != m_marks.size())
        return {};
    QList<QRect> rects;
    for (qsizetype i = 0; i < m_marks.size(); ++i) {
        // Must stay the same formula as in markLines, or the rectangles could overlap where the
        // test found room.
        const int left = std::clamp(centres[i] - widths[i] / 2, 0, std::max(w - widths[i], 0));
        rects << QRect(left, (kMarkLines - 1 - lines[i]) * metrics.height(), widths[i], metrics.height());
    }
    return rects;
}

QList<QRect> DpiSlider::markRects() const {
    return markRectsAt(width());
}

int DpiSlider::valueAt(int x) const {
    const double fraction = std::clamp(double(x - trackLeft()) / (trackRight() - trackLeft()), 0.0, 1.0);
    const double raw = minimum() + fraction * (maximum() - minimum());
    const int step = std::max(singleStep(), 1);
    // Steps count from the minimum, not from zero: with a range of 100 to 12100 and a step of 50,
    // a raw value of 3121.7 becomes 3100.
    const int snapped = minimum() + int(std::lround((raw - minimum()) / step)) * step;
    // Rounding up to a whole step can pass a maximum that is not on a step.
    return std::clamp(snapped, minimum(), maximum());
}

QSize DpiSlider::sizeHint() const {
    return {kPreferredWidth, trackTop() + kTrackHeight + kShadowRoom};
}

// The narrowest width at which two lines hold every number.
QSize DpiSlider::minimumSizeHint() const {
    int w = kPreferredWidth / 3;
    // Tries widths in steps of 10 and stops at the preferred width even if the numbers do not fit
    // there.
    while (w < kPreferredWidth && markRectsAt(w).size() != m_marks.size())
        w += 10;
    return {w, sizeHint().height()};
}

void DpiSlider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = kTrackHeight / 2.0;
    // The track reaches half its height past both ends of the range, so the thumb at an end still
    // lies over the rounded cap.
    const QRectF track(trackLeft() - radius, trackTop(), trackRight() - trackLeft() + kTrackHeight, kTrackHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(kTrack);
    p.drawRoundedRect(track, radius, radius);

    const int thumbX = positionOf(value());
    const qreal centreY = track.center().y();
    QRectF filled = track;
    // At the minimum this leaves a full circle under the thumb.
    filled.setRight(thumbX + radius);
    p.setBrush(m_color);
    p.drawRoundedRect(filled, radius, radius);

    p.setFont(markFont(font()));
    const QList<QRect> numbers = markRects();
    for (qsizetype i = 0; i < m_marks.size(); ++i) {
        const int mark = m_marks[i];
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(Qt::white, markHighlighted(mark) ? 1.0f : 0.8f));
        p.drawEllipse(QPointF(positionOf(mark), centreY), kDotSize / 2.0, kDotSize / 2.0);
        // Narrower than the minimum (a layout that could not give it) the numbers are left out
        // rather than drawn over each other.
        if (i < numbers.size()) {
            p.setPen(Qt::white);
            p.drawText(numbers[i], Qt::AlignCenter, QString::number(mark));
        }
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
    // Down before the position changes, so the valueChanged it causes does not commit.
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
    // Position first, then release: sliderReleased commits value(), which must already be the
    // final one.
    setSliderPosition(valueAt(event->position().toPoint().x()));
    setSliderDown(false);
    event->accept();
}

void DpiSlider::sliderChange(SliderChange change) {
    QSlider::sliderChange(change);
    // The numbers stand where the range puts them: a new range changes the least width.
    if (change == SliderRangeChange)
        updateGeometry();
}

void DpiSlider::wheelEvent(QWheelEvent *event) {
    // A wheel turned over the page scrolls it; it does not rewrite the mouse's DPI.
    event->ignore();
}

} // namespace kv20
