/*
 * Draws one selectable label of the mouse picture and turns pointer, key, drag and assistive input
 * into signals that carry its position. It changes no key assignment itself: KeyAssignmentPage
 * connects to the signals, decides what is allowed and pushes label, selection and restore name
 * back through the setters. Label and width together decide the tooltip, so it is worked out again
 * when either changes. The accessible wrapper reads the same state and goes through the same click
 * and signals.
 */
#include "ui/keys/Hotspot.h"

#include "ui/common/Theme.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QPainter>

namespace kv20 {

namespace {

// A mouse button of the picture: pressed it selects the button; when its function is not the
// factory one it also offers the restore, named as the popover's button is.
class HotspotAccessible : public QAccessibleWidget {
public:
    explicit HotspotAccessible(Hotspot *hotspot) : QAccessibleWidget(hotspot, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        // Without an explicit accessible name the label is spoken, so a new label needs no second
        // call.
        if (t == QAccessible::Name && hotspot()->accessibleName().isEmpty())
            return hotspot()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = hotspot()->isSelected();
        return s;
    }
    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (!hotspot()->restoreActionName().isEmpty())
            names << hotspot()->restoreActionName();
        return names;
    }
    // The restore name is empty while nothing can be restored, so an empty action name must not be
    // allowed to match it.
    void doAction(const QString &name) override {
        if (name == pressAction())
            hotspot()->click();
        else if (!name.isEmpty() && name == hotspot()->restoreActionName())
            emit hotspot()->restoreRequested(hotspot()->position());
    }

private:
    Hotspot *hotspot() const { return static_cast<Hotspot *>(widget()); }
};

// Null for other objects lets Qt go on to its other accessibility factories.
QAccessibleInterface *hotspotAccessible(const QString &, QObject *object) {
    if (auto *hotspot = qobject_cast<Hotspot *>(object))
        return new HotspotAccessible(hotspot);
    return nullptr;
}

} // namespace

Hotspot::Hotspot(int position, QWidget *parent) : QPushButton(parent), m_position(position) {
    // A static local, so the factory is installed once, with the first hotspot; the comma supplies
    // a value because installFactory returns none.
    static const bool factoryInstalled = (QAccessible::installFactory(hotspotAccessible), true);
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("hotspot%1").arg(position));
    // The focus ring is for the keyboard; a click shows the selection alone.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAcceptDrops(true);
    setFixedHeight(kHeight);
    setAutoDefault(false);
}

void Hotspot::setLabel(const QString &label) {
    setText(label);
    updateToolTip();
    update();
}

void Hotspot::updateToolTip() {
    // Only a cut name needs telling in full.
    setToolTip(preferredWidth() > width() ? text() : QString());
}

void Hotspot::resizeEvent(QResizeEvent *event) {
    QPushButton::resizeEvent(event);
    updateToolTip();
}

void Hotspot::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QFont Hotspot::labelFont() const {
    QFont f = font();
    f.setPixelSize(theme::kSmallFontPx);
    f.setBold(m_selected);
    return f;
}

int Hotspot::preferredWidth() const {
    // Measured in bold, so that selecting a button does not move its neighbours' room.
    QFont f = labelFont();
    f.setBold(true);
    // Padding on both sides plus one pixel of border each: a 100 px name wants 100 + 32 + 2 = 134.
    return QFontMetrics(f).horizontalAdvance(text()) + 2 * kPadding + 2;
}

void Hotspot::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the 1 px pen covers whole pixels and stays inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_selected ? theme::accent : theme::outlineBorder, 1));
    painter.setBrush(m_selected ? QBrush(theme::keySelectedFill) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(frame, theme::kRadius, theme::kRadius);
    if (hasFocus()) {
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), theme::kRadius - 1, theme::kRadius - 1);
    }
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    const QRect room = rect().adjusted(kPadding, 0, -kPadding, 0);
    // One line; what does not fit is cut at the padding (the whole name is the tooltip and the
    // accessible name).
    painter.setClipRect(room);
    const int textWidth = painter.fontMetrics().horizontalAdvance(text());
    // A name that overflows starts at the left so its beginning stays readable; centred, it would
    // lose both ends. At 200 px wide the room is 168, and a 180 px name loses its last 12.
    const Qt::Alignment align = textWidth > room.width() ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
    painter.drawText(room, int(align) | Qt::TextSingleLine, text());
}

void Hotspot::enterEvent(QEnterEvent *event) {
    QPushButton::enterEvent(event);
    emit hovered(m_position);
}

void Hotspot::leaveEvent(QEvent *event) {
    QPushButton::leaveEvent(event);
    emit left(m_position);
}

void Hotspot::keyPressEvent(QKeyEvent *event) {
    // With auto-default off QPushButton does not count on Return for a click, so it is made here;
    // Space still goes to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Menu) {
        emit restoreAsked(m_position);
        return;
    }
    QPushButton::keyPressEvent(event);
}

void Hotspot::contextMenuEvent(QContextMenuEvent *event) {
    // Asked even at the factory function; the page then closes the popover instead of opening it.
    emit restoreAsked(m_position);
    event->accept();
}

void Hotspot::dragEnterEvent(QDragEnterEvent *event) {
    // Any payload is accepted while dragging; the page judges it on the drop.
    event->acceptProposedAction();
}

void Hotspot::dragMoveEvent(QDragMoveEvent *event) {
    event->acceptProposedAction();
}

void Hotspot::dropEvent(QDropEvent *event) {
    event->acceptProposedAction();
    // The data belongs to the drag, so a receiver must read it before returning and not keep the
    // pointer.
    emit dropped(m_position, event->mimeData());
}

} // namespace kv20
