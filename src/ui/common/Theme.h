#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QApplication;

namespace kv20::theme {

inline QColor withOpacity(QColor color, float opacity) {
    color.setAlphaF(opacity);
    return color;
}
inline QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// Every colour of the window. The program is always dark, whatever the desktop's setting.
inline const QColor windowBackground{"#1A202C"};
inline const QColor detailBackground{"#211a31"}; // the detail page, its header and its device panel
inline const QColor dialogBackground{"#2D3748"};
inline const QColor border{"#aaaaaa"};
inline const QColor menuBorder{"#4A5568"};
inline const QColor outlineBorder{"#D7DEE3"};
inline const QColor card{"#2b2d31"};
inline const QColor text{"#F7FAFC"};
inline const QColor hintText{"#CBD5E0"};
inline const QColor accent{"#FF5019"};
inline const QColor accentHover{255, 165, 0};
inline const QColor accentMuted = withOpacity(accent, 0.55f); // busy and disabled states
inline const QColor accentSelection = withOpacity(accent, 0.35f);
inline const QColor success{"#38A169"};
inline const QColor error{"#E53E3E"};
inline const QColor errorHover{"#C53030"}; // a red button under the pointer
inline const QColor warning{"#DD6B20"};
inline const QColor fieldFocus{"#0066FF"}; // a text field's border while it has the focus
inline const QColor info{"#3182CE"};
inline const QColor online{"#33c169"};
inline const QColor needsAccess{"#F6AD55"}; // a chooser entry that the user cannot open yet
// White veils over the dark background.
inline const QColor veil = withOpacity(Qt::white, 0.06f);
inline const QColor veilHover = withOpacity(Qt::white, 0.14f);
inline const QColor veilBorder = withOpacity(Qt::white, 0.35f);
inline const QColor outlineHover = withOpacity(Qt::white, 0.08f);
inline const QColor disabledText = withOpacity(Qt::white, 0.8f);
// The description under a settings card's title.
inline const QColor cardTip = withOpacity(Qt::white, 0.7f);
// The function panel: its tips and descriptions, and a function under the pointer or clicked last.
inline const QColor paletteText{"#eeeeee"};
inline const QColor paletteItemHover = withOpacity(QColor(55, 65, 81), 0.7f);
inline const QColor paletteItemMarked = withOpacity(QColor(55, 65, 81), 0.9f);
inline const QColor dimmedText = withOpacity(Qt::white, 0.4f); // a menu item that cannot be chosen
inline const QColor tabHover = withAlpha(Qt::white, 220);
inline const QColor spinnerTrack = withAlpha(Qt::white, 60);
// The home page's device card.
inline const QColor cardName{245, 245, 244};
inline const QColor cardNameHover{249, 250, 251};
inline const QColor cardBody = withAlpha(Qt::white, 41);
inline const QColor cardBodyHover{75, 85, 99, 77};
inline const QColor cardShadow = withAlpha(Qt::black, 18);
inline const QColor cardGlow{130, 212, 255}; // drawn with falling alpha towards the card's middle
// The key assignment page: the rim of a button's dot, a selected hotspot's fill, the light
// "Reset to default" button, the restore popover's button under the pointer and the red of the
// reset-keys question.
inline const QColor keyDotRim{"#f8f9fb"};
inline const QColor keySelectedFill = withOpacity(QColor(221, 107, 32), 0.1f);
inline const QColor lightButtonText{"#151515"};
inline const QColor popoverHover{"#0066ee"};
inline const QColor danger{234, 94, 86};
inline const QColor dangerHover{"#d65249"};
inline const QColor dangerPressed{"#c94b43"};
// The macro editor: its veil over the window, the grey of its counters and hints, the names on the
// playback-mode cards, the blue "Save and exit" and the red record button while recording.
inline const QColor macroVeil = withOpacity(Qt::black, 0.9f);
inline const QColor macroHint{"#bbbbbb"};
inline const QColor macroModeName{"#dddddd"};
inline const QColor macroSaveExit{"#006BEE"};
inline const QColor recording{220, 38, 38};
// The home page's particle field: its gradient, whose top colour is also the veil that fades each
// frame's trails (the veil's alpha is the field's look, in ui/home/ParticleLook.h).
inline const QColor fieldTop{"#000428"};
inline const QColor fieldBottom{"#004e92"};

constexpr int kFontPx = 16;
constexpr int kSmallFontPx = 14;
constexpr int kTitleFontPx = 20;
constexpr int kRadius = 8;
constexpr int kLogoHeight = 40;
constexpr int kHeaderHeight = 60;  // the detail page's header and the device name row under it
constexpr int kControlHeight = 40; // the home page's add button and its busy box
constexpr int kPageMargin = 32;    // the home page's edges

// `color` as text on `background`: the colour itself when it reads well there (a contrast of at
// least 4.5 : 1), otherwise the colour mixed with white until it does. Data colours such as the DPI
// levels' keep their hue while dark blues and purples stay legible on the dark theme.
QColor readableOn(const QColor &color, const QColor &background);

// Palette, font and style sheet for the whole application.
void apply(QApplication &app);
QString styleSheet();

// A colour as style sheets write it: "#rrggbb", or "rgba(r, g, b, a)" with a from 0 to 1.
QString css(const QColor &color);
// A style sheet with its {{name}} tokens filled: the colours above by their names, and fontPx,
// smallFontPx, titleFontPx and radius in pixels. Unknown tokens are left as they are.
QString sheet(const QString &styleSheet);

// The product's picture, decoded once. Kept as an image, outside Qt's pixmap cache: a pixmap that a
// widget holds from that cache keeps the cache's timer waking the program every half minute.
const QImage &productPicture();
// An SVG asset rendered at a size, with its "#FFFFFF" strokes and fills recoloured; rendered once
// for each size, colour and ratio, and kept.
QPixmap svgPixmap(const QString &resource, int size, const QColor &color = QColor(), qreal devicePixelRatio = 1.0);
// The same as an icon that stays sharp on every screen: drawn for the ratios 1, 2 and 3, of which
// Qt picks the one the button's screen needs.
QIcon svgIcon(const QString &resource, int size, const QColor &color = QColor());
} // namespace kv20::theme
