#include "ui/keys/RestorePopover.h"

#include "ui/common/Theme.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv20 {

RestorePopover::RestorePopover(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("restorePopover"));
    // 120 wide, wider where the language needs it for the whole text.
    setMinimumWidth(kWidth);
    setStyleSheet(
        theme::sheet(QStringLiteral("QFrame#restorePopover { background: {{dialogBackground}};"
                                    " border: 1px solid {{menuBorder}}; border-radius: 6px; }"
                                    "QPushButton { color: %1; background: transparent; border: none;"
                                    " padding: 4px 8px; border-radius: 4px; font-size: {{smallFontPx}}px; }"
                                    "QPushButton:hover { color: white; background: %2; }"
                                    "QPushButton:focus { color: white; border: 2px solid white; }")
                         .arg(theme::css(theme::withOpacity(Qt::white, 0.6f)), theme::css(theme::popoverHover))));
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
        const int position = m_position;
        close();
        emit focusReturned(position);
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace kv20
