/*
 * Paints a palette function in one of two looks: a compact label sized to its text, or a wide row
 * with a label column and a description. The style given at construction decides size policy,
 * fonts, size hints and background, while the setters store their value and schedule a repaint.
 * The row cuts long text with an ellipsis; the compact look relies on its fixed size fitting the
 * label.
 */
#include "ui/keys/PaletteItem.h"

#include "ui/common/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kv20 {

namespace {
constexpr int kLinePadding = 8;
constexpr int kInstructionHeight = 44;
constexpr int kInstructionSide = 12;
constexpr int kLabelColumn = 120;
constexpr int kDescriptionGap = 24;
constexpr int kItemRadius = 6;
} // namespace

PaletteItem::PaletteItem(Style style, QWidget *parent) : PayloadButton(parent), m_style(style) {
    setAttribute(Qt::WA_Hover);
    if (m_style == Style::Instruction)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PaletteItem::setLabel(const QString &label) {
    m_label = label;
    // The visible text is drawn from m_label; the button text only names the item (an ampersand
    // in a key's name must not become a shortcut).
    setText(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // A line item's size hint depends on the label, so the layout has to measure it again.
    updateGeometry();
    update();
}

void PaletteItem::setDescription(const QString &description) {
    m_description = description;
    setAccessibleDescription(description);
    // The row may cut the description short, so the tooltip carries it whole. It is composed here
    // and not in setLabel(), so the label has to be set first.
    setToolTip(m_style == Style::Instruction && !description.isEmpty() ? m_label + QStringLiteral(" — ") + description
                                                                       : QString());
    update();
}

void PaletteItem::setMarked(bool marked) {
    if (m_marked == marked)
        return;
    m_marked = marked;
    update();
}

QFont PaletteItem::labelFont() const {
    QFont f = font();
    if (m_style == Style::Instruction) {
        f.setPixelSize(13);
        f.setWeight(QFont::Medium);
    } else {
        f.setPixelSize(theme::kSmallFontPx);
    }
    return f;
}

QFont PaletteItem::descriptionFont() const {
    QFont f = font();
    f.setPixelSize(12);
    return f;
}

QSize PaletteItem::sizeHint() const {
    const QFontMetrics fm(labelFont());
    // The row asks for 12 * 2 + 120 + 24 + 80 = 248, which leaves 80 for the description; a line
    // label 50 wide asks for 50 + 16 = 66.
    if (m_style == Style::Instruction)
        return {kInstructionSide * 2 + kLabelColumn + kDescriptionGap + 80, kInstructionHeight};
    return {fm.horizontalAdvance(m_label) + 2 * kLinePadding, fm.height() + 2 * kLinePadding};
}

QSize PaletteItem::minimumSizeHint() const {
    // A row can shrink to 12 * 2 + 120 = 144, giving up the description; a line item does not go
    // below its label.
    if (m_style == Style::Instruction)
        return {kInstructionSide * 2 + kLabelColumn, kInstructionHeight};
    return sizeHint();
}

void PaletteItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hovered = underMouse() || isDown();
    QColor background = Qt::transparent;
    // A row looks the same marked or hovered; in a line item the mark wins over hovering.
    if (m_style == Style::Instruction) {
        if (m_marked || hovered)
            background = theme::paletteItemHover;
    } else if (m_marked) {
        background = theme::paletteItemMarked;
    } else if (hovered) {
        background = theme::paletteItemHover;
    }
    // Inset by 1 so the 2-wide focus ring, centred on this edge, is not clipped.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (background.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawRoundedRect(box, kItemRadius, kItemRadius);
    }
    p.setPen(Qt::white);
    p.setFont(labelFont());
    if (m_style == Style::Instruction) {
        const QRect labelRect(kInstructionSide, 0, kLabelColumn, height());
        p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(labelFont()).elidedText(m_label, Qt::ElideRight, labelRect.width()));
        // Starts at 12 + 120 + 24 = 156; in a row 400 wide the description gets 400 - 156 - 12 =
        // 232.
        const int left = kInstructionSide + kLabelColumn + kDescriptionGap;
        const QRect descriptionRect(left, 0, width() - left - kInstructionSide, height());
        p.setFont(descriptionFont());
        p.setPen(theme::paletteText);
        p.drawText(descriptionRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(descriptionFont()).elidedText(m_description, Qt::ElideRight, descriptionRect.width()));
    } else {
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }
    if (hasFocus()) {
        p.setPen(QPen(theme::accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, kItemRadius, kItemRadius);
    }
}

QPixmap PaletteItem::dragPixmap() const {
    const QFont f = labelFont();
    const QFontMetrics fm(f);
    const qreal ratio = devicePixelRatioF();
    // Measured the same way for both styles, so a dragged row also appears as a compact label
    // without its description.
    const QSize size(fm.horizontalAdvance(m_label) + 2 * kLinePadding, fm.height() + 2 * kLinePadding);
    // Allocated in device pixels but painted in logical ones: at ratio 2 a 66 x 32 picture takes
    // 132 x 64 pixels and stays sharp.
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::paletteItemMarked);
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), kItemRadius, kItemRadius);
    p.setPen(Qt::white);
    p.setFont(f);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, m_label);
    return picture;
}

void PaletteItem::enterEvent(QEnterEvent *event) {
    update();
    QAbstractButton::enterEvent(event);
}

void PaletteItem::leaveEvent(QEvent *event) {
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace kv20
