/*
 * Draws one macro event and turns pointer and keyboard input on it into changes of m_item. begin()
 * puts the tile into one of two input states: m_capturing for keys and mouse buttons, m_editor for
 * pauses. The answer is written to m_item, measure() and retranslate() bring size and accessible
 * name in line with it, and changed() tells the list. Dragging, deleting and moving are only
 * announced by signals, since the tile does not know its neighbours. Geometry flows from measure()
 * through tileRect() to the mark, the field and the painting, so measure() has to run first.
 */
#include "ui/macros/MacroTile.h"

#include "i18n/LanguageService.h"
#include "protocol/KeyTables.h"
#include "protocol/MouseRules.h"
#include "ui/common/Theme.h"
#include "ui/macros/KeyCodeNames.h"
#include "ui/macros/MacroDirectionMark.h"
#include "ui/macros/MacroIcons.h"
#include "ui/macros/MacroItems.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kv20 {

namespace {

constexpr int kKeyMinWidth = 64;
constexpr int kKeyHeight = 56;
constexpr int kMouseHeight = 70;
constexpr int kInnerPadding = 16;
constexpr int kClock = 20;
constexpr int kClockGap = 6;
constexpr int kPauseField = 48;
constexpr int kPauseHeight = 52;

const QFontMetrics &labelMetrics(bool pause);

// Both fonts are built on the first call from the application font, so a QApplication must exist
// by then and a later change of that font is not picked up. Measuring and painting share them,
// which keeps the measured widths true to the drawn text.
const QFont &labelFont(bool pause) {
    static const QFont key = [] {
        QFont f = QApplication::font();
        f.setPixelSize(14);
        f.setWeight(QFont::Bold);
        return f;
    }();
    static const QFont delay = [] {
        QFont f = QApplication::font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    return pause ? delay : key;
}

const QFontMetrics &labelMetrics(bool pause) {
    static const QFontMetrics key(labelFont(false));
    static const QFontMetrics delay(labelFont(true));
    return pause ? delay : key;
}

// The pause field holds the longest pause whole, with room for the caret after it.
int pauseFieldWidth() {
    // Worked out once and kept. If the digits took 45 px the field would be 45 + 8 = 53 px wide;
    // at 36 px the sum is 44 and the minimum of 48 wins.
    static const int width =
        std::max(kPauseField, labelMetrics(true).horizontalAdvance(QString::number(MouseRules::kPauseMs.high)) + 8);
    return width;
}

// A code may be a JSON number or a string. The number 0 becomes "0", which is not empty, so button
// 0 counts as chosen; a missing code gives an empty text.
QString codeText(const MacroAction &item) {
    return item.webCode ? item.webCode->toVariant().toString() : QString();
}

bool isPress(const MacroAction &item) {
    return MouseRules::isPressAction(item.action.value_or(QString()));
}

} // namespace

MacroTile::MacroTile(const MacroAction &item, LanguageService *language, QWidget *parent)
    : QAbstractButton(parent), m_language(language) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // enterEvent() and leaveEvent() track the pointer in m_hover and ask for the repaint
    // themselves.
    setAttribute(Qt::WA_Hover, false);
    connect(this, &QAbstractButton::clicked, this, &MacroTile::onClicked);
    setItem(item);
    // A key or mouse event that has no code yet starts out waiting for one. This reads m_item, so
    // it has to follow setItem().
    m_capturing = m_item.type != MouseRules::kPauseEvent && codeText(m_item).isEmpty();
}

int MacroTile::buttonOf(const MacroAction &item) {
    if (!item.webCode)
        return -1;
    bool ok = false;
    const int button = item.webCode->isDouble() ? item.webCode->toInt(-1) : item.webCode->toString().toInt(&ok);
    if (!item.webCode->isDouble() && !ok)
        return -1;
    return button >= 0 && button <= 4 ? button : -1;
}

// Replaces the event without emitting changed(), so a caller that sets an item does not hear its
// own change back. measure() comes before placeMark(), which positions the mark from the new tile
// size.
void MacroTile::setItem(const MacroAction &item) {
    m_item = item;
    // An item that became a pause has no direction, so a mark left from the earlier type goes away
    // with it.
    if (!hasMark() && m_mark) {
        delete m_mark;
        m_mark = nullptr;
    }
    if (m_mark)
        m_mark->setPointsDown(isPress(m_item));
    // The right button is a possible answer on a mouse tile, so its press must not also open a
    // context menu, here or in a parent.
    setContextMenuPolicy(m_item.type == MouseRules::kButtonEvent ? Qt::PreventContextMenu : Qt::DefaultContextMenu);
    measure();
    placeMark();
    retranslate();
    update();
}

bool MacroTile::hasMark() const {
    return m_item.type == MouseRules::kKeyEvent || m_item.type == MouseRules::kButtonEvent;
}

QWidget *MacroTile::lastInTabOrder() const {
    return m_mark ? static_cast<QWidget *>(m_mark) : const_cast<MacroTile *>(this);
}

MacroDirectionMark *MacroTile::directionMark() {
    // Made when the tile is first reached by the pointer or the focus: until then the tile draws
    // the triangle itself, which keeps a list of hundreds of events quick to open.
    if (!m_mark && hasMark()) {
        m_mark = new MacroDirectionMark(this);
        m_mark->setPointsDown(isPress(m_item));
        connect(m_mark, &QAbstractButton::clicked, this, &MacroTile::toggleDirection);
        // The new mark still lacks a position, a name and a tooltip; these two calls supply them
        // now that m_mark is set.
        placeMark();
        retranslate();
        // A new child would otherwise come at the end of the window's Tab order instead of right
        // after its tile.
        QWidget::setTabOrder(this, m_mark);
        // Qt does not show a child by itself when it is made after its parent became visible.
        m_mark->setVisible(isVisible());
    }
    return m_mark;
}

QString MacroTile::label() const {
    switch (m_item.type) {
    case MouseRules::kKeyEvent:
        return webCodeToLabel(codeText(m_item));
    case MouseRules::kPauseEvent:
        return QStringLiteral("%1 ms").arg(m_item.delay.value_or(0));
    default:
        return {};
    }
}

// Builds the accessible name from the event and its direction, or from the pause and its length.
// It depends on m_item as well as on the language, so it is called after each change of the item
// too. Without a language service the names stay as they are.
void MacroTile::retranslate() {
    if (!m_language)
        return;
    const QString direction = m_language->t(isPress(m_item) ? QStringLiteral("525") : QStringLiteral("526"));
    QString name;
    switch (m_item.type) {
    case MouseRules::kKeyEvent: {
        const QString text = label();
        name = (text.isEmpty() ? m_language->t(QStringLiteral("91")) : text) + QLatin1Char(' ') + direction;
        break;
    }
    case MouseRules::kButtonEvent: {
        // Indexed by the button number from buttonOf(), 0 to 4; the entries are text ids, so their
        // order has to match that numbering.
        static const char *const kButtons[] = {"102", "105", "104", "107", "106"};
        const int button = buttonOf(m_item);
        name = m_language->t(button >= 0 ? QString::fromLatin1(kButtons[button]) : QStringLiteral("mouse")) +
               QLatin1Char(' ') + direction;
        break;
    }
    case MouseRules::kPauseEvent:
        name = m_language->t(QStringLiteral("533")) + QLatin1Char(' ') + label();
        break;
    default:
        break;
    }
    setAccessibleName(name);
    if (m_mark) {
        m_mark->setAccessibleName(direction);
        m_mark->setToolTip(direction);
    }
}

// Computes the tile from its label and the cell from the tile. A key label 40 px wide gives 40 + 2
// * 16 = 72 by 56 px, and the padding makes the cell 104 by 88; a label of 20 px stays at the
// minimum width of 64.
void MacroTile::measure() {
    switch (m_item.type) {
    case MouseRules::kKeyEvent: {
        const int text = labelMetrics(false).horizontalAdvance(label());
        m_tile = QSize(std::max(kKeyMinWidth, text + 2 * kInnerPadding), kKeyHeight);
        break;
    }
    case MouseRules::kButtonEvent:
        m_tile = QSize(kKeyMinWidth, kMouseHeight);
        break;
    default: {
        // The width allows for the whole field even when the label is shorter, so opening the
        // editor does not change the tile's size.
        const int text = labelMetrics(true).horizontalAdvance(label());
        m_tile = QSize(2 * kInnerPadding + kClock + kClockGap + std::max(text, pauseFieldWidth()), kPauseHeight);
        break;
    }
    }
    // The list places the tile at this size once it hears of the change (a tile that resized
    // itself would leave its neighbours and the insert buttons where they were).
    const QSize cell = m_tile + QSize(2 * kCellPadding, 2 * kCellPadding);
    if (cell != m_size) {
        m_size = cell;
        updateGeometry();
    }
}

QRect MacroTile::tileRect() const {
    return QRect(QPoint(kCellPadding, kCellPadding), m_tile);
}

// Centres the mark on the tile's width, below the tile for a press and above it for a release,
// within the cell's padding.
void MacroTile::placeMark() {
    if (!m_mark)
        return;
    const QRect tile = tileRect();
    const QSize mark = m_mark->sizeHint();
    // QRect::center() rounds down for even widths, hence the 1. With a tile from x 16 to 79 the
    // centre is 47, and a mark 12 px wide starts at 47 - 6 + 1 = 42, leaving 26 px on both sides.
    const int x = tile.center().x() - mark.width() / 2 + 1;
    const int y = m_mark->pointsDown() ? tile.bottom() + 2 : tile.top() - mark.height() - 1;
    m_mark->setGeometry(QRect(QPoint(x, y), mark));
}

void MacroTile::resizeEvent(QResizeEvent *event) {
    QAbstractButton::resizeEvent(event);
    placeMark();
}

// Runs from the mark's own click, so m_mark exists here. The size stays the same, but the mark
// changes sides and the accessible name its direction.
void MacroTile::toggleDirection() {
    if (m_item.type == MouseRules::kKeyEvent || m_item.type == MouseRules::kButtonEvent)
        m_item.action = isPress(m_item) ? MouseRules::releaseAction(m_item.type) : MouseRules::pressAction(m_item.type);
    else
        return;
    m_mark->setPointsDown(isPress(m_item));
    placeMark();
    retranslate();
    emit changed(this);
}

void MacroTile::setCapturing(bool on) {
    if (m_capturing == on)
        return;
    m_capturing = on;
    update();
}

void MacroTile::begin() {
    if (m_item.type == MouseRules::kPauseEvent) {
        if (m_editor)
            return;
        m_editor = new QLineEdit(this);
        m_editor->setFrame(false);
        m_editor->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_editor->setFont(labelFont(true));
        m_editor->setProperty("role", QStringLiteral("pauseField"));
        m_editor->setAccessibleName(m_language ? m_language->t(QStringLiteral("533")) : QString());
        const QRect tile = tileRect();
        // The field starts where the label is drawn, 16 + 20 + 6 = 42 px into the tile. Its top is
        // 12 px down and its height 28, which centres it in the 52 px of a pause tile.
        m_editor->setGeometry(tile.left() + kInnerPadding + kClock + kClockGap, tile.top() + kInnerPadding - 4,
                              pauseFieldWidth(), kClock + 8);
        // A delay of 0 or none opens an empty field, although the label reads "0 ms".
        const int delay = m_item.delay.value_or(0);
        m_editor->setText(delay > 0 ? QString::number(delay) : QString());
        m_editor->installEventFilter(this);
        // textEdited is emitted for the user's typing only, so the setText() below does not call
        // this again. The text is rewritten just when it differs, because setText() moves the
        // caret to the end.
        connect(m_editor, &QLineEdit::textEdited, this, [this](const QString &text) {
            const int typed = MacroItems::typedPause(text);
            const QString shown = typed > 0 ? QString::number(typed) : QString();
            if (shown != text)
                m_editor->setText(shown);
        });
        m_editor->show();
        m_editor->selectAll();
        m_editor->setFocus(Qt::OtherFocusReason);
        update();
        return;
    }
    setCapturing(true);
    setFocus(Qt::OtherFocusReason);
}

// Stores the typed pause and closes the field. It may be called when no field is open, as
// setLocked() does, and then does nothing.
void MacroTile::finishEditing() {
    QLineEdit *editor = m_editor;
    if (!editor)
        return;
    // Cleared first, so that a second call, such as one queued by a loss of focus, finds no editor
    // and returns.
    m_editor = nullptr;
    m_item.delay = MacroItems::storedPause(MacroItems::typedPause(editor->text()));
    editor->removeEventFilter(this);
    // Asked before hide(), which takes the focus away. The tile takes the focus back only if the
    // field had it, so a click elsewhere keeps the focus where the user put it.
    const bool hadFocus = editor->hasFocus();
    editor->hide();
    // Enter and Esc arrive here from inside the field's own event handling, so the field must
    // outlive this call.
    editor->deleteLater();
    measure();
    retranslate();
    update();
    emit changed(this);
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

bool MacroTile::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_editor) {
        // Queued, so that the field is closed after Qt has finished handling the change of focus.
        if (event->type() == QEvent::FocusOut)
            QMetaObject::invokeMethod(this, &MacroTile::finishEditing, Qt::QueuedConnection);
        else if (event->type() == QEvent::KeyPress) {
            // Taken here: a field passes Enter on to its parent, which would start editing again.
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                finishEditing();
                return true;
            }
            // Esc takes back what was typed and ends editing (and goes no further).
            if (key == Qt::Key_Escape) {
                // The stored delay is put back as text and then goes through finishEditing() like
                // any other, so changed() is emitted after Esc as well.
                const int delay = m_item.delay.value_or(0);
                m_editor->setText(delay > 0 ? QString::number(delay) : QString());
                finishEditing();
                return true;
            }
        }
    }
    return QAbstractButton::eventFilter(watched, event);
}

void MacroTile::onClicked() {
    // The release that ends a drag is not meant as a click and must not start capturing or
    // editing.
    if (m_dragging)
        return;
    begin();
}

// Takes a number from 0 to 4 and stores it as a JSON number, whereas a captured key is stored as a
// string.
void MacroTile::setButton(int button) {
    m_item.webCode = QJsonValue(button);
    setCapturing(false);
    measure();
    retranslate();
    update();
    emit changed(this);
}

// Limits presses to the tile itself; the padding around it belongs to the widget but does not
// click.
bool MacroTile::hitButton(const QPoint &pos) const {
    return tileRect().contains(pos);
}

// Locking ends what is under way: a capture is dropped without a change, while an open pause field
// is stored and reported through changed().
void MacroTile::setLocked(bool locked) {
    m_locked = locked;
    if (locked) {
        setCapturing(false);
        finishEditing();
    }
}

bool MacroTile::event(QEvent *event) {
    if (m_locked) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Returning true keeps the button from reacting, and the ignored event travels on to
            // the parent widget.
            event->ignore();
            return true;
        default:
            break;
        }
    }
    if (m_capturing && m_item.type == MouseRules::kKeyEvent) {
        // While a key is awaited, every key is the answer: Tab, Esc and shortcuts included.
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting the override makes Qt deliver the key as a normal press instead of
            // triggering a shortcut.
            event->accept();
            return true;
        }
        // QWidget::event() would use Tab to move the focus before keyPressEvent() saw it, so the
        // press is handed over directly.
        if (event->type() == QEvent::KeyPress) {
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
    }
    return QAbstractButton::event(event);
}

void MacroTile::keyPressEvent(QKeyEvent *event) {
    if (m_capturing && m_item.type == MouseRules::kKeyEvent) {
        // Enter starts the capture through click(), and while it is held down it repeats; the
        // repeat must not be taken as the answer.
        if (event->isAutoRepeat())
            return;
        const QString code = KeyCodeNames::fromEvent(*event);
        // A key without a code name is swallowed and the tile goes on waiting.
        if (code.isEmpty())
            return;
        m_item.webCode = QJsonValue(code);
        setCapturing(false);
        measure();
        retranslate();
        update();
        emit changed(this);
        return;
    }
    if (m_capturing && m_item.type == MouseRules::kButtonEvent) {
        // The keys count from 1 and the stored buttons from 0, so the 3 key stores button 2.
        if (event->key() >= Qt::Key_1 && event->key() <= Qt::Key_5) {
            setButton(event->key() - Qt::Key_1);
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            setCapturing(false);
            return;
        }
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click();
        return;
    case Qt::Key_Delete:
        emit deleteRequested(this);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (ctrl) {
            emit moveRequested(this, event->key() == Qt::Key_Left ? -1 : 1);
            return;
        }
        break;
    default:
        break;
    }
    QAbstractButton::keyPressEvent(event);
}

void MacroTile::mousePressEvent(QMouseEvent *event) {
    // The press is consumed before the base class sees it, so the button is never down and the
    // release that follows does not click and start capturing again.
    if (m_capturing && m_item.type == MouseRules::kButtonEvent && hitButton(event->position().toPoint())) {
        static const QHash<Qt::MouseButton, int> kNumbers{{Qt::LeftButton, 0},
                                                          {Qt::MiddleButton, 1},
                                                          {Qt::RightButton, 2},
                                                          {Qt::BackButton, 3},
                                                          {Qt::ForwardButton, 4}};
        if (kNumbers.contains(event->button())) {
            setButton(kNumbers.value(event->button()));
            event->accept();
            return;
        }
    }
    m_pressed = event->button() == Qt::LeftButton && hitButton(event->position().toPoint());
    m_dragging = false;
    m_pressPos = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void MacroTile::mouseMoveEvent(QMouseEvent *event) {
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        // The distance is the sum of both directions: 3 px across and 2 px down make 5 and start
        // the drag. From then on the tile is no longer drawn as pressed.
        if (!m_dragging && (event->position().toPoint() - m_pressPos).manhattanLength() >= kDragDistance) {
            m_dragging = true;
            setDown(false);
        }
        if (m_dragging) {
            emit dragMoved(this, event->globalPosition().toPoint());
            return;
        }
    }
    QAbstractButton::mouseMoveEvent(event);
}

void MacroTile::mouseReleaseEvent(QMouseEvent *event) {
    m_pressed = false;
    if (m_dragging && event->button() == Qt::LeftButton) {
        setDown(false);
        const QPoint at = event->globalPosition().toPoint();
        // The base class is skipped, so no clicked() follows a drop. m_dragging is cleared only
        // after the signal, so slots called directly still find the tile in its drag.
        emit dropped(this, at);
        m_dragging = false;
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void MacroTile::focusInEvent(QFocusEvent *event) {
    // The mark has to exist before the next Tab press, which should lead to it.
    directionMark();
    QAbstractButton::focusInEvent(event);
    emit focused(this);
}

void MacroTile::focusOutEvent(QFocusEvent *event) {
    // Only a key tile needs the focus to get its answer; a mouse tile is answered by a press over
    // it and keeps waiting.
    if (m_item.type == MouseRules::kKeyEvent)
        setCapturing(false);
    QAbstractButton::focusOutEvent(event);
}

void MacroTile::enterEvent(QEnterEvent *event) {
    m_hover = true;
    directionMark();
    update();
    emit hovered(this);
    QAbstractButton::enterEvent(event);
}

void MacroTile::leaveEvent(QEvent *event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MacroTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts a 1 px line on the middle of the pixels, which keeps it sharp.
    const QRectF tile = QRectF(tileRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool strong = m_capturing || m_editor;
    QColor edge = m_item.type == MouseRules::kPauseEvent ? QColor(Qt::white) : theme::border;
    if (m_hover || strong)
        edge = theme::fieldFocus;
    // A mouse tile without a button stays highlighted even after Esc ended its capture. One with a
    // code outside 0 to 4 keeps the plain edge.
    if (m_item.type == MouseRules::kButtonEvent && buttonOf(m_item) < 0 && codeText(m_item).isEmpty())
        edge = theme::fieldFocus;
    const qreal width = strong || (m_item.type == MouseRules::kButtonEvent && codeText(m_item).isEmpty()) ? 2 : 1;
    painter.setPen(QPen(edge, width));
    painter.setBrush(theme::card);
    // A wider pen is moved inwards so that the outer edge stays put: at 2 px the rectangle shrinks
    // by 0.5 on each side.
    painter.drawRoundedRect(tile.adjusted(width / 2 - 0.5, width / 2 - 0.5, 0.5 - width / 2, 0.5 - width / 2),
                            theme::kRadius, theme::kRadius);
    if (hasFocus() && !m_editor) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawRoundedRect(tile.adjusted(-4, -4, 4, 4), theme::kRadius + 3, theme::kRadius + 3);
    }
    if (!m_mark && hasMark()) {
        const QSize size = MacroDirectionMark::kTriangle;
        const bool down = isPress(m_item);
        const QRectF box(QPointF(tile.center().x() - size.width() / 2.0 + 0.5,
                                 down ? tile.bottom() + 4 : tile.top() - size.height() - 3),
                         QSizeF(size));
        // The base of the triangle lies next to the tile and its tip points away from it, down for
        // a press and up for a release.
        QPainterPath triangle;
        triangle.moveTo(down ? box.topLeft() : box.bottomLeft());
        triangle.lineTo(down ? box.topRight() : box.bottomRight());
        triangle.lineTo(box.center().x(), down ? box.bottom() : box.top());
        triangle.closeSubpath();
        painter.fillPath(triangle, theme::accent);
    }
    painter.setPen(Qt::white);
    const QRect inner = tileRect();
    switch (m_item.type) {
    case MouseRules::kKeyEvent:
        painter.setFont(labelFont(false));
        painter.drawText(inner, Qt::AlignCenter, label());
        break;
    case MouseRules::kButtonEvent: {
        const int button = buttonOf(m_item);
        const QString drawing = MacroIcons::mouseDrawing(button);
        if (!drawing.isEmpty()) {
            const QSize size = MacroIcons::mouseDrawingSize(button);
            painter.setOpacity(m_capturing ? 1.0 : 0.7);
            painter.drawPixmap(
                QRect(QPoint(inner.center().x() - size.width() / 2 + 1, inner.center().y() - size.height() / 2 + 1),
                      size),
                MacroIcons::pixmap(drawing, size, Qt::white, devicePixelRatioF()));
            painter.setOpacity(1.0);
        }
        break;
    }
    case MouseRules::kPauseEvent: {
        const QRect clock(inner.left() + kInnerPadding, inner.center().y() - kClock / 2 + 1, kClock, kClock);
        painter.drawPixmap(clock,
                           MacroIcons::pixmap(QStringLiteral("clock"), QSize(kClock, kClock),
                                              m_editor ? theme::fieldFocus : QColor(Qt::white), devicePixelRatioF()));
        // While the field is open it shows the number in this same place, so the label is left
        // out.
        if (!m_editor) {
            painter.setFont(labelFont(true));
            painter.drawText(inner.adjusted(kInnerPadding + kClock + kClockGap, 0, -kInnerPadding, 0),
                             Qt::AlignLeft | Qt::AlignVCenter, label());
        }
        break;
    }
    default:
        break;
    }
}

} // namespace kv20
