/*
 * Paints a radio button for one macro playback mode entirely by hand, either as a small icon
 * square or as a large card with the mode's name and explanation under the icon. The type given at
 * construction picks the drawing and the width of the text, and the look picks the layout. Texts
 * arrive separately through setTexts, which asks the layout for a new size because a card's height
 * follows them. sizeHint and paintEvent both build on iconTile's measures and the same fonts, so a
 * change to one needs the matching change in the other.
 */
#include "ui/macros/MacroModeButton.h"

#include "ui/common/Theme.h"
#include "ui/macros/MacroIcons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace kv20 {

namespace {

constexpr int kSmallIcon = 24;
constexpr int kSmallPadding = 8;
constexpr int kCardIcon = 32;
constexpr int kCardPadding = 42;
constexpr int kCardRadius = 12;
constexpr int kNameGap = 16;
constexpr int kTextGap = 6;
constexpr int kNarrowExplanation = 234;
constexpr int kWideExplanation = 300;

QFont pixelFont(int px, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(px);
    font.setWeight(weight);
    return font;
}

} // namespace

MacroModeButton::MacroModeButton(int type, Look look, QWidget *parent)
    : QRadioButton(parent), m_type(type), m_look(look) {
    // Buttons under the same parent form one group: checking one unchecks the others.
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    // Repaints on enter and leave, since paintEvent picks its colours from underMouse().
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

void MacroModeButton::setTexts(const QString &name, const QString &explanation) {
    m_name = name;
    m_explanation = explanation;
    setText(name);
    setAccessibleName(name);
    setAccessibleDescription(explanation);
    // The small look paints no text, so its name is shown as a tooltip; a card clears it.
    setToolTip(m_look == Look::Small ? name : QString());
    updateGeometry();
    update();
}

int MacroModeButton::explanationWidth() const {
    return m_type == 2 || m_type == 0 ? kNarrowExplanation : kWideExplanation;
}

QRect MacroModeButton::iconTile() const {
    if (m_look == Look::Small)
        return QRect(0, 0, kSmallIcon + 2 * kSmallPadding, kSmallIcon + 2 * kSmallPadding);
    const int side = kCardIcon + 2 * kCardPadding;
    // The 2 pixels above leave room for the focus ring, which is drawn just outside the border.
    return QRect((width() - side) / 2, 2, side, side);
}

QSize MacroModeButton::sizeHint() const {
    if (m_look == Look::Small)
        return {kSmallIcon + 2 * kSmallPadding, kSmallIcon + 2 * kSmallPadding};
    const int side = kCardIcon + 2 * kCardPadding;
    // For type 2 the side is 32 + 2 * 42 = 116, so the width is max(120, 234) = 234.
    const int width = std::max(side + 4, explanationWidth());
    const QFontMetrics nameMetrics(pixelFont(14, QFont::Bold));
    const QFontMetrics tipMetrics(pixelFont(13, QFont::Normal));
    // The height of 1000 is only room to wrap in; the measured height is that of the wrapped
    // lines.
    const int nameHeight = nameMetrics.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, m_name).height();
    const int tipHeight = tipMetrics.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, m_explanation).height();
    return {width, side + 4 + kNameGap + nameHeight + kTextGap + tipHeight};
}

void MacroModeButton::keyPressEvent(QKeyEvent *event) {
    // Returning without the base class leaves the event accepted, so Enter does not travel on to
    // the parent. Space and the arrow keys keep their radio button behaviour.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QRadioButton::keyPressEvent(event);
}

void MacroModeButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hover = underMouse() && isEnabled();
    const QRectF tile = QRectF(iconTile()).adjusted(1, 1, -1, -1);
    if (m_look == Look::Small) {
        const bool marked = isChecked();
        painter.setOpacity(isEnabled() ? 1.0 : 0.45);
        painter.setPen(QPen(marked || hover ? theme::fieldFocus : theme::border, marked ? 2 : 1));
        painter.setBrush(theme::card);
        painter.drawRoundedRect(tile, 6, 6);
        const QString drawing = MacroIcons::modeDrawing(m_type);
        painter.drawPixmap(QRect(kSmallPadding, kSmallPadding, kSmallIcon, kSmallIcon),
                           MacroIcons::pixmap(drawing, QSize(kSmallIcon, kSmallIcon),
                                              marked ? theme::fieldFocus : QColor(Qt::white), devicePixelRatioF()));
        if (hasFocus()) {
            // Undoes the dimming set above, so the ring is drawn at full strength.
            painter.setOpacity(1.0);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Qt::white, 2));
            painter.drawRoundedRect(tile.adjusted(-1, -1, 1, 1), 7, 7);
        }
        return;
    }
    painter.setPen(QPen(hover || isChecked() ? theme::fieldFocus : theme::veilBorder, hover || isChecked() ? 2 : 1));
    painter.setBrush(hover ? theme::paletteItemHover : theme::detailBackground);
    painter.drawRoundedRect(tile, kCardRadius, kCardRadius);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawRoundedRect(tile.adjusted(-1, -1, 1, 1), kCardRadius + 1, kCardRadius + 1);
    }
    const QPoint iconAt(int(tile.center().x()) - kCardIcon / 2 + 1, int(tile.center().y()) - kCardIcon / 2 + 1);
    painter.drawPixmap(QRect(iconAt, QSize(kCardIcon, kCardIcon)),
                       MacroIcons::pixmap(MacroIcons::modeDrawing(m_type), QSize(kCardIcon, kCardIcon), Qt::white,
                                          devicePixelRatioF()));
    const int textWidth = std::min(width(), explanationWidth());
    const int left = (width() - textWidth) / 2;
    // The tile's bottom edge is at 2 + 116 - 1 = 117, so the name starts at 134, within the 136
    // that sizeHint sets aside above it.
    int y = int(tile.bottom()) + 1 + kNameGap;
    painter.setFont(pixelFont(14, QFont::Bold));
    painter.setPen(theme::macroModeName);
    // Measured with the painter's current font, so the bold font must be set first; the height
    // found places the explanation below.
    QRect nameBox = painter.boundingRect(QRect(left, y, textWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap, m_name);
    painter.drawText(QRect(left, y, textWidth, nameBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, m_name);
    y += nameBox.height() + kTextGap;
    painter.setFont(pixelFont(13, QFont::Normal));
    painter.setPen(theme::paletteText);
    painter.drawText(QRect(left, y, textWidth, height() - y), Qt::AlignHCenter | Qt::TextWordWrap, m_explanation);
}

} // namespace kv20
