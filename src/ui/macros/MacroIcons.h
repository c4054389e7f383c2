#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace kv20 {

// The macro editor's drawings (assets/icons/macro/*.svg, white on transparent), rendered once per
// name, size, colour and pixel ratio and kept: a list of hundreds of tiles paints them often.
namespace MacroIcons {
// `name` is the file name without ".svg" ("clock", "mouse-left" ...).
QPixmap pixmap(const QString &name, QSize size, const QColor &color = Qt::white, qreal devicePixelRatio = 1.0);
// The drawing of a mouse with one button pressed: 0 left, 1 wheel, 2 right, 3 back, 4 forward; an
// empty name for any other number.
QString mouseDrawing(int button);
// The size the drawing of a button is shown at (the side buttons stick out on the left).
QSize mouseDrawingSize(int button);
// The drawing of a playback mode (2, 4, 3, 0); empty for any other.
QString modeDrawing(int type);
} // namespace MacroIcons

} // namespace kv20
