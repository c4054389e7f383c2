/*
 * Lays a macro's actions out as tiles in wrapped rows with the record button last, and turns
 * inserting, removing, reordering and editing into a new action list. m_tiles and m_actions run in
 * parallel, index by index, so both are brought in step before actionsChanged goes out. Signals
 * from the tiles and choices in the insert menus end in insertItem, removeTile or moveTile, which
 * leave the geometry to relayout. One set of delete and insert buttons serves the whole list and
 * acts on m_controlled; showControls and hideControls set and clear it, and recording keeps it
 * away.
 */
#include "ui/macros/MacroEventList.h"

#include "i18n/LanguageService.h"
#include "protocol/MouseRules.h"
#include "ui/common/StyleState.h"
#include "ui/common/Theme.h"
#include "ui/macros/MacroDirectionMark.h"
#include "ui/macros/MacroIcons.h"
#include "ui/macros/MacroItems.h"
#include "ui/macros/MacroTile.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

namespace kv20 {

namespace {

constexpr int kRecordWidth = 140;
constexpr int kRecordHeight = 56;
// Free space on each side of the record button; at its narrowest relayout reserves 140 + 2 * 32 =
// 204 by 56 + 2 * 32 = 120 for it.
constexpr int kRecordBox = 32;
constexpr int kDeleteSize = 20;
// How far the delete button sticks out past the top and right edges of the tile's box.
constexpr int kDeleteOutside = 8;
constexpr int kInsertSize = 24;

// Turned by 45 degrees, the plus reads as a cross while its menu is open.
QIcon plusIcon(bool turned) {
    QPixmap plus = MacroIcons::pixmap(QStringLiteral("plus"), QSize(20, 20));
    if (turned)
        plus = plus.transformed(QTransform().rotate(45), Qt::SmoothTransformation);
    return QIcon(plus);
}

} // namespace

// hideControls and retranslate touch the delete and insert buttons, so these are created first.
// The buttons and the ghost are children of the canvas: they scroll with the tiles and share their
// coordinates.
MacroEventList::MacroEventList(LanguageService *language, QWidget *parent) : QWidget(parent), m_language(language) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    // Scrolled by the focus moving through what it holds: not a Tab stop of its own.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_canvas = new QWidget;
    m_canvas->setObjectName(QStringLiteral("macroEventCanvas"));
    // Without tracking, moves arrive only with a button held, and eventFilter could not hide the
    // controls as the pointer crosses bare canvas.
    m_canvas->setMouseTracking(true);
    m_canvas->installEventFilter(this);
    m_scroll->setWidget(m_canvas);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns this property on for the widget it takes over.
    m_canvas->setAutoFillBackground(false);
    layout->addWidget(m_scroll);

    m_record = new QPushButton(m_canvas);
    m_record->setObjectName(QStringLiteral("macroRecord"));
    m_record->setProperty("role", QStringLiteral("macroRecord"));
    m_record->setFixedSize(kRecordWidth, kRecordHeight);
    m_record->setIconSize(QSize(24, 24));
    m_record->setCursor(Qt::PointingHandCursor);
    connect(m_record, &QPushButton::clicked, this, &MacroEventList::recordClicked);

    m_delete = new QToolButton(m_canvas);
    m_delete->setObjectName(QStringLiteral("macroTileDelete"));
    m_delete->setFixedSize(kDeleteSize, kDeleteSize);
    m_delete->setIcon(QIcon(MacroIcons::pixmap(QStringLiteral("cross"), QSize(16, 16))));
    m_delete->setIconSize(QSize(16, 16));
    m_delete->setProperty("role", QStringLiteral("macroDelete"));
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (m_controlled)
            removeTile(m_controlled);
    });
    m_insertBefore = makeInsertButton(false);
    m_insertAfter = makeInsertButton(true);
    hideControls();

    m_ghost = new QLabel(m_canvas);
    // The ghost is centred under the pointer during a drag and must not take mouse events itself.
    m_ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ghost->hide();

    retranslate();
    if (m_language)
        connect(m_language, &LanguageService::languageChanged, this, &MacroEventList::retranslate);
}

// Builds the insert button for one side of the controlled tile. The target is looked up when an
// action fires, not here, so one pair of buttons can serve every tile.
QToolButton *MacroEventList::makeInsertButton(bool after) {
    auto *button = new QToolButton(m_canvas);
    button->setObjectName(after ? QStringLiteral("macroInsertAfter") : QStringLiteral("macroInsertBefore"));
    button->setFixedSize(kInsertSize, kInsertSize);
    button->setIcon(plusIcon(false));
    button->setIconSize(QSize(20, 20));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setProperty("role", QStringLiteral("macroInsert"));
    auto *menu = new QMenu(button);
    // A choice made through assistive technology triggers the action without closing the menu.
    connect(menu, &QMenu::triggered, menu, &QMenu::close);
    struct Choice {
        const char *key;
        std::function<MacroAction()> make;
    };
    const QList<Choice> choices{
        {"insertMouseButton",
         [] { return MacroItems::mouseText(QString(), MouseRules::pressAction(MouseRules::kButtonEvent)); }},
        {"insertKeyboardKeys",
         [] { return MacroItems::key(QString(), MouseRules::pressAction(MouseRules::kKeyEvent)); }},
        {"insertDelayTime", [] { return MacroItems::pause(0, QStringLiteral("time")); }},
    };
    for (const Choice &choice : choices) {
        QAction *action = menu->addAction(QString());
        // The translation key stays with the action, so retranslate can set the text again without
        // rebuilding the menu.
        action->setData(QString::fromLatin1(choice.key));
        connect(action, &QAction::triggered, this, [this, after, make = choice.make] {
            if (!m_controlled)
                return;
            // With the third tile controlled (index 2), the left button inserts at 2 and pushes
            // that tile to 3; the right one inserts at 3.
            const int position = int(m_tiles.indexOf(m_controlled)) + (after ? 1 : 0);
            insertItem(position, make());
        });
    }
    connect(menu, &QMenu::aboutToShow, this, [this, button] {
        // Makes controlsBusy true, so that hovering another tile does not move m_controlled away
        // before a choice is made.
        m_menuOpen = true;
        button->setIcon(plusIcon(true));
    });
    connect(menu, &QMenu::aboutToHide, this, [this, button] {
        m_menuOpen = false;
        button->setIcon(plusIcon(false));
    });
    button->setMenu(menu);
    return button;
}

void MacroEventList::retranslate() {
    if (!m_language)
        return;
    for (QToolButton *button : {m_insertBefore, m_insertAfter}) {
        for (QAction *action : button->menu()->actions())
            action->setText(m_language->t(action->data().toString()));
    }
    m_delete->setAccessibleName(m_language->t(QStringLiteral("delete")));
    m_delete->setToolTip(m_delete->accessibleName());
    m_insertBefore->setAccessibleName(m_language->t(QStringLiteral("insertBefore")));
    m_insertBefore->setToolTip(m_insertBefore->accessibleName());
    m_insertAfter->setAccessibleName(m_language->t(QStringLiteral("insertAfter")));
    m_insertAfter->setToolTip(m_insertAfter->accessibleName());
    for (MacroTile *tile : std::as_const(m_tiles))
        tile->retranslate();
    updateRecordButton();
}

// Has to run after a change of m_recording or m_actions, since the label follows both: stop while
// recording, otherwise start for an empty list and continue for a filled one.
void MacroEventList::updateRecordButton() {
    QString key = m_recording
                      ? QStringLiteral("stopRecording")
                      : (m_actions.isEmpty() ? QStringLiteral("startRecording") : QStringLiteral("continueRecording"));
    m_record->setText(m_language ? m_language->t(key) : key);
    // While recording every key is taken; the tip says how the keyboard stops it.
    const QString tip = m_recording && m_language ? m_language->t(QStringLiteral("stopRecordingTip")) : QString();
    m_record->setToolTip(tip);
    m_record->setAccessibleDescription(tip);
    m_record->setIcon(QIcon(MacroIcons::pixmap(m_recording ? QStringLiteral("stop") : QStringLiteral("play"),
                                               QSize(24, 24), Qt::white, devicePixelRatioF())));
    theme::setStyleState(m_record, "recording", m_recording);
    // 140 wide, or wider where the text needs it (the Russian "Resume" does).
    QFont bold = m_record->font();
    bold.setBold(true);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(m_record->text());
    // Text, icon and 40 for the space around them: beside the 24 wide icon, a text of 70 gives 134
    // and the button stays at 140, one of 100 gives 164.
    const int width = std::max(kRecordWidth, textWidth + m_record->iconSize().width() + 40);
    if (width != m_record->width()) {
        m_record->setFixedSize(width, kRecordHeight);
        relayout();
    }
}

// Locks the tiles and takes the controls away for the length of a recording. They do not return by
// themselves when it stops, but with the next hover or focus.
void MacroEventList::setRecording(bool recording) {
    if (m_recording == recording)
        return;
    m_recording = recording;
    for (MacroTile *tile : std::as_const(m_tiles))
        tile->setLocked(recording);
    if (recording)
        hideControls();
    updateRecordButton();
}

// Caps the visible area only; the canvas inside keeps its full content height and scrolls.
void MacroEventList::setMaximumAreaHeight(int height) {
    m_scroll->setMaximumHeight(height);
}

// Creates and connects a tile, but leaves adding it to m_tiles, placing it and showing it to the
// caller. The handlers look its index up at the time of the signal, because inserts and moves
// shift it.
MacroTile *MacroEventList::makeTile(const MacroAction &item) {
    auto *tile = new MacroTile(item, m_language, m_canvas);
    // setRecording reaches only the tiles already in the list, so one made during a recording
    // takes its lock here.
    tile->setLocked(m_recording);
    connect(tile, &MacroTile::changed, this, [this](MacroTile *t) {
        const int i = int(m_tiles.indexOf(t));
        // A removed tile lives on until its deferred deletion; a late change from it finds no
        // index and is dropped.
        if (i < 0)
            return;
        m_actions[i] = t->item();
        if (t->size() != t->sizeHint() || t->geometry().size() != t->sizeHint())
            relayout();
        emit actionsChanged(m_actions);
    });
    connect(tile, &MacroTile::hovered, this, [this](MacroTile *t) {
        if (!controlsBusy())
            showControls(t);
    });
    // Unlike hovering, focus takes the controls even while they are busy.
    connect(tile, &MacroTile::focused, this, &MacroEventList::showControls);
    connect(tile, &MacroTile::deleteRequested, this, &MacroEventList::removeTile);
    connect(tile, &MacroTile::moveRequested, this, [this](MacroTile *t, int step) {
        const int from = int(m_tiles.indexOf(t));
        const int to = from + step;
        // A step past either end is ignored: from index 0, a step of -1 gives -1 and nothing
        // moves.
        if (from >= 0 && to >= 0 && to < m_tiles.size()) {
            moveTile(from, to);
            t->setFocus(Qt::OtherFocusReason);
        }
    });
    connect(tile, &MacroTile::dragMoved, this, [this](MacroTile *t, const QPoint &globalPos) {
        // A hidden ghost marks the first move of a drag. The tile is grabbed once then, and later
        // moves only shift the picture until the drop hides it.
        if (m_ghost->isHidden()) {
            // Sized in device pixels: a tile of 100 by 80 at ratio 1.5 needs 150 by 120 to stay
            // sharp.
            QPixmap picture(t->size() * t->devicePixelRatioF());
            picture.setDevicePixelRatio(t->devicePixelRatioF());
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setOpacity(0.6);
            painter.drawPixmap(0, 0, t->grab());
            painter.end();
            m_ghost->setPixmap(picture);
            m_ghost->resize(t->size());
            hideControls();
            m_ghost->show();
            m_ghost->raise();
        }
        m_ghost->move(m_canvas->mapFromGlobal(globalPos) - QPoint(m_ghost->width() / 2, m_ghost->height() / 2));
    });
    connect(tile, &MacroTile::dropped, this, [this](MacroTile *t, const QPoint &globalPos) {
        m_ghost->hide();
        const QPoint at = m_canvas->mapFromGlobal(globalPos);
        const int from = int(m_tiles.indexOf(t));
        // The dragged tile takes the index of the one it lands on: in A B C, A dropped on C gives
        // B C A, and C dropped on A gives C A B. A drop on itself or between tiles changes
        // nothing.
        for (int i = 0; i < m_tiles.size(); ++i) {
            if (m_tiles[i]->geometry().contains(at)) {
                if (i != from && from >= 0)
                    moveTile(from, i);
                return;
            }
        }
    });
    return tile;
}

// Links the tile at `position` with both neighbours, starting from the last tab stop inside each
// tile, so that Tab passes through a tile's own fields first. Call it once m_tiles has its new
// order.
void MacroEventList::chainFocus(int position) {
    // Keeps Tab walking the tiles in list order after an insert or a move.
    MacroTile *tile = m_tiles.value(position);
    if (!tile)
        return;
    if (position > 0)
        QWidget::setTabOrder(m_tiles[position - 1]->lastInTabOrder(), tile);
    if (MacroTile *next = m_tiles.value(position + 1))
        QWidget::setTabOrder(tile->lastInTabOrder(), next);
}

// Replaces the content from outside, reusing tiles by position: going from 5 actions to 3 updates
// up to 3 tiles and deletes 2, going from 3 to 5 adds 2. It does not emit actionsChanged itself,
// unlike the user's edits.
void MacroEventList::setActions(const QList<MacroAction> &actions) {
    const int keep = int(std::min(m_tiles.size(), actions.size()));
    for (int i = 0; i < keep; ++i) {
        if (!(m_tiles[i]->item() == actions[i]))
            m_tiles[i]->setItem(actions[i]);
    }
    while (m_tiles.size() > actions.size()) {
        MacroTile *tile = m_tiles.takeLast();
        if (tile == m_controlled)
            hideControls();
        delete tile;
    }
    QList<MacroTile *> made;
    for (qsizetype i = m_tiles.size(); i < actions.size(); ++i) {
        MacroTile *tile = makeTile(actions[i]);
        m_tiles.append(tile);
        made.append(tile);
    }
    m_actions = actions;
    updateRecordButton();
    // Placed while still hidden, then shown: moving shown widgets costs a repaint each.
    relayout();
    // A child created on a visible parent stays hidden until shown; on a hidden canvas the tiles
    // appear along with it.
    if (m_canvas->isVisible()) {
        for (MacroTile *tile : std::as_const(made))
            tile->show();
    }
}

void MacroEventList::insertItem(int position, const MacroAction &item) {
    // The position is a gap, not a tile: with 3 tiles, 0 to 3 are valid and 3 appends.
    position = std::clamp(position, 0, int(m_tiles.size()));
    MacroTile *tile = makeTile(item);
    m_tiles.insert(position, tile);
    m_actions.insert(position, item);
    tile->show();
    chainFocus(position);
    relayout();
    updateRecordButton();
    emit actionsChanged(m_actions);
    // Comes last, when the tile is in both lists, placed and announced.
    tile->begin();
}

// Reached from the delete button and from the tile's own deleteRequested signal. Unknown tiles are
// ignored, so a second request for the same tile does nothing.
void MacroEventList::removeTile(MacroTile *tile) {
    const int i = int(m_tiles.indexOf(tile));
    if (i < 0)
        return;
    // Asked before hideControls, since hiding the delete button would take the focus from it and
    // lose the answer.
    const bool focused = tile->hasFocus() || m_delete->hasFocus() || tile->isAncestorOf(focusWidget());
    hideControls();
    m_tiles.removeAt(i);
    m_actions.removeAt(i);
    tile->hide();
    // The tile may be the sender of the signal being handled, so it must outlive this call.
    tile->deleteLater();
    relayout();
    updateRecordButton();
    emit actionsChanged(m_actions);
    if (focused) {
        // Focus goes to the tile that moved into the gap, or to the new last one: removing index 2
        // of 3 gives min(2, 1) = 1. With no tile left the index is -1, value() returns null and
        // the record button takes the focus.
        if (MacroTile *next = m_tiles.value(std::min(i, int(m_tiles.size()) - 1)))
            next->setFocus(Qt::OtherFocusReason);
        else
            m_record->setFocus(Qt::OtherFocusReason);
    }
}

// Both indexes must be valid; the callers check them. `to` is the tile's index after the move.
void MacroEventList::moveTile(int from, int to) {
    m_tiles.move(from, to);
    m_actions.move(from, to);
    chainFocus(to);
    relayout();
    if (m_controlled)
        showControls(m_controlled);
    emit actionsChanged(m_actions);
}

// Goes over each row twice: first to find how many items fit and the tallest of them, then to
// place them. On a canvas 700 wide `right` is 668, and tiles 100 wide start at 32, 136 and so on
// up to 552; a seventh would reach from 656 to 756, so it opens the next row.
void MacroEventList::relayout() {
    const int width = std::max(m_canvas->width(), 200);
    const int right = width - kSidePadding;
    QList<QWidget *> items(m_tiles.cbegin(), m_tiles.cend());
    items.append(m_record);
    int y = kTopPadding;
    int i = 0;
    while (i < items.size()) {
        // One row: as many items as fit, then placed vertically centred on the row's height.
        int x = kSidePadding;
        int height = 0;
        const int first = i;
        while (i < items.size()) {
            const QSize size = items[i] == m_record
                                   ? QSize(m_record->width() + 2 * kRecordBox, kRecordHeight + 2 * kRecordBox)
                                   : items[i]->sizeHint();
            // A row takes its first item however wide it is; otherwise an item wider than the area
            // would never advance i and the loop would not end.
            if (i > first && x + size.width() > right)
                break;
            x += size.width() + kTileGap;
            height = std::max(height, size.height());
            ++i;
        }
        x = kSidePadding;
        for (int j = first; j < i; ++j) {
            QWidget *item = items[j];
            if (item == m_record) {
                m_record->move(x + kRecordBox, y + (height - kRecordHeight) / 2);
                x += kRecordWidth + 2 * kRecordBox + kTileGap;
            } else {
                const QSize size = item->sizeHint();
                item->setGeometry(QRect(QPoint(x, y + (height - size.height()) / 2), size));
                x += size.width() + kTileGap;
            }
        }
        y += height + kRowGap;
    }
    // The loop adds a gap after the last row too, which is taken off here: the record button alone
    // gives 48 + 120 + 48 - 48 + 24 = 192.
    const int content = y - kRowGap + kBottomPadding;
    // A new minimum height can resize the canvas, and eventFilter then calls relayout again;
    // skipping an unchanged height lets this settle.
    if (content != m_contentHeight) {
        m_contentHeight = content;
        m_canvas->setMinimumHeight(content);
    }
    if (m_controlled)
        showControls(m_controlled);
    // While recording, every key is captured: the button that stops it stays in view however long
    // the list grows, once the canvas has taken its new height.
    if (m_recording)
        QMetaObject::invokeMethod(
            this, [this] { m_scroll->ensureWidgetVisible(m_record, 0, kRecordBox); }, Qt::QueuedConnection);
}

// Moves the shared controls to a tile and makes it the one they act on. relayout calls it again
// for the same tile, because the buttons are placed from its geometry and do not follow it by
// themselves.
void MacroEventList::showControls(MacroTile *tile) {
    if (!tile || m_recording || !m_tiles.contains(tile))
        return;
    m_controlled = tile;
    const QRect cell = tile->geometry();
    const QRect box = tile->tileRect().translated(cell.topLeft());
    // QRect::right() is the last pixel inside, hence the + 1. For a box from 0 to 59 the button
    // starts at 59 + 1 + 8 - 20 = 48 and ends 8 past the edge at 60.
    m_delete->move(box.right() + 1 + kDeleteOutside - kDeleteSize, box.top() - kDeleteOutside);
    // Half the button's size is taken off, so each insert button sits centred on its side edge of
    // the cell, reaching over the gap to the neighbour.
    m_insertBefore->move(cell.left() - kInsertSize / 2, cell.center().y() - kInsertSize / 2);
    m_insertAfter->move(cell.right() + 1 - kInsertSize / 2, cell.center().y() - kInsertSize / 2);
    for (QWidget *control : {static_cast<QWidget *>(m_insertBefore), static_cast<QWidget *>(m_insertAfter),
                             static_cast<QWidget *>(m_delete)}) {
        control->show();
        control->raise();
    }
    // From the keyboard the controls follow the tile they act on.
    QWidget::setTabOrder(tile, m_insertBefore);
    QWidget::setTabOrder(m_insertBefore, m_insertAfter);
    QWidget::setTabOrder(m_insertAfter, m_delete);
}

// Clears m_controlled together with the buttons, so a menu action that fires afterwards finds no
// tile and does nothing.
void MacroEventList::hideControls() {
    m_controlled = nullptr;
    m_delete->hide();
    m_insertBefore->hide();
    m_insertAfter->hide();
}

// True while the user is working with the controls, by an open menu or by keyboard focus; hover
// and leave events must not move or hide them then.
bool MacroEventList::controlsBusy() const {
    return m_menuOpen || m_delete->hasFocus() || m_insertBefore->hasFocus() || m_insertAfter->hasFocus();
}

bool MacroEventList::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_canvas) {
        switch (event->type()) {
        case QEvent::Resize:
            relayout();
            break;
        case QEvent::MouseMove:
        case QEvent::Leave:
            // A tile with the focus keeps its controls although the pointer is elsewhere,
            // otherwise keyboard users would lose them to a stray mouse move.
            if (!controlsBusy() && m_controlled && !m_controlled->hasFocus())
                hideControls();
            break;
        default:
            break;
        }
    }
    // The canvas is only watched: its events go on to it after the handling above.
    return QWidget::eventFilter(watched, event);
}

} // namespace kv20
