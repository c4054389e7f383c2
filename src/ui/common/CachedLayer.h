#pragma once

#include <QGraphicsEffect>
#include <QImage>

class QWidget;

namespace kv20 {

// Draws a widget (with its children) from a picture of it, kept while nothing it shows changes,
// instead of running its paint code again. Meant for widgets in front of an animated background:
// every frame of the background repaints what lies in front of it, and with this a widget there
// costs one blend of its picture instead of its whole painting.
// The picture is made anew when what the widget and its children show may have changed: their
// geometry, visibility, hover, focus, pressed and checked states, texts, pictures, icons, style
// sheets and the pixel ratio, and any change of palette, style, font, language or enabled state
// or an added child. A widget that draws anything else that changes (an animation of its own)
// cannot use this.
class CachedLayer : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit CachedLayer(QWidget *widget);

    // Puts a cached layer on the widget, which owns it.
    static CachedLayer *apply(QWidget *widget);

    // How many times the picture was made (for tests and figures).
    int renders() const { return m_renders; }

protected:
    void draw(QPainter *painter) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);
    quint64 state() const;

    QWidget *m_widget;
    QImage m_picture;
    QPoint m_offset;
    quint64 m_state = 0;
    bool m_valid = false;
    int m_renders = 0;
};

} // namespace kv20
