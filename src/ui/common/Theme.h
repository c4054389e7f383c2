#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QApplication;

namespace kv20::theme {

// The program is always dark, whatever the desktop's setting.
inline const QColor windowBackground{"#1A202C"};
inline const QColor detailBackground{"#211a31"};
inline const QColor border{"#aaaaaa"};
inline const QColor card{"#2b2d31"};
inline const QColor text{"#F7FAFC"};
inline const QColor accent{"#FF5019"};
inline const QColor accentHover{255, 165, 0};
inline const QColor success{"#38A169"};
inline const QColor error{"#E53E3E"};
inline const QColor warning{"#DD6B20"};
inline const QColor info{"#3182CE"};
inline const QColor online{"#33c169"};

constexpr int kFontPx = 16;

// Palette, font and style sheet for the whole application.
void apply(QApplication &app);
QString styleSheet();

// An SVG asset rendered at a size, with its "#FFFFFF" strokes and fills recoloured.
QPixmap svgPixmap(const QString &resource, int size, const QColor &color = QColor(), qreal devicePixelRatio = 1.0);
}
