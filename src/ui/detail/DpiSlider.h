#pragma once

#include <QColor>
#include <QList>
#include <QSlider>

namespace kv20 {

// The DPI slider: a rounded track filled up to a round thumb in the current level's colour, with
// the marked DPI values as dots on the track and numbers above it. Every mark keeps its number: where
// neighbours would overlap on one line the numbers stand on two, staggered, and the slider never
// gets narrower than two lines can hold. It stays a QSlider, so the
// keyboard and assistive technology handle it as any slider.
//
// Dragging only moves it; `committed` says when a value is meant: on release, after a keyboard
// step, and when the value is set from outside (assistive technology) rather than by the page
// through showValue.
class DpiSlider : public QSlider {
    Q_OBJECT
public:
    static constexpr int kTrackHeight = 24;
    static constexpr int kThumbSize = 24;
    static constexpr int kPreferredWidth = 600;

    explicit DpiSlider(QWidget *parent = nullptr);

    void setLevelColor(const QColor &color);
    QColor levelColor() const { return m_color; }
    void setMarks(const QList<int> &marks);
    const QList<int> &marks() const { return m_marks; }
    // Shows a value without committing it.
    void showValue(int value);

    // Where a value sits along the widget, and the value under a position: the track's ends stand
    // for the range's ends.
    int positionOf(int value) const;
    int valueAt(int x) const;
    // Whether the dot of a mark is drawn fully opaque at the current value.
    bool markHighlighted(int mark) const;

    // The line (0 next to the track, 1 above it) of each number, centred at `centres` with
    // `widths`, `gap` apart at least on a line and kept inside 0 .. `width`; empty when two lines
    // do not hold them all.
    static QList<int> markLines(const QList<int> &centres, const QList<int> &widths, int gap, int width);
    // Where each mark's number stands at the slider's current width: its rectangle.
    QList<QRect> markRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void committed(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void sliderChange(SliderChange change) override;

private:
    int trackLeft() const;
    int trackRight() const;
    int trackTop() const;
    QList<QRect> markRectsAt(int width) const;
    int trackRightAt(int width) const;
    int positionAt(int value, int width) const;

    QColor m_color;
    QList<int> m_marks;
    bool m_showing = false;
};

} // namespace kv20
