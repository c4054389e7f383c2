/*
 * Shows one button for one position, held in m_position from open() until close() sets it back to
 * -1. Signals report the choice, the pointer leaving and where the focus belongs; the box does not
 * close itself when the pointer leaves.
 */
#include "ui/keys/RestorePopover.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv20 {

RestorePopover::RestorePopover(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("restorePopover"));
    // 120 wide, wider where the language needs it for the whole text.
    setMinimumWidth(kWidth);
    setProperty("role", QStringLiteral("restorePopover"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("restoreDefault"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setAutoDefault(false);
    column->addWidget(m_button);
    // A click leaves the focus where it was; from the keyboard it goes back to the hotspot.
    m_button->setFocusPolicy(Qt::TabFocus);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // Both values are read before close(), which resets m_position and, by hiding the button,
        // takes its focus away.
        const int position = m_position;
        const bool focused = m_button->hasFocus();
        close();
        if (focused)
            emit focusReturned(position);
        emit restoreRequested(position);
    });
    hide();
}

void RestorePopover::setText(const QString &text) {
    m_button->setText(text);
    adjustSize();
}

void RestorePopover::open(int position, QPoint topLeft) {
    m_position = position;
    // Fits the box to its current text before it is placed; raise() then puts it above its
    // siblings.
    adjustSize();
    move(topLeft);
    raise();
    show();
}

void RestorePopover::close() {
    m_position = -1;
    hide();
}

void RestorePopover::leaveEvent(QEvent *event) {
    QFrame::leaveEvent(event);
    emit left();
}

void RestorePopover::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        // Copied first, because close() overwrites it with -1.
        const int position = m_position;
        close();
        emit focusReturned(position);
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace kv20
