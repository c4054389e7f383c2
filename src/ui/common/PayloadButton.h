#pragma once

#include "context/KeyAssignment.h"

#include <QAbstractButton>
#include <QPoint>

namespace kv20 {

// A button that carries a function to a button of the mouse picture: a click, Space or Enter
// picks it, and a drag with the left button carries it (KeyPayload::dragOnMove). The palette's
// items and the macro list's names are this button with a look and a drag picture of their own.
class PayloadButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PayloadButton(QWidget *parent = nullptr);

    // What a drag started on this button carries.
    void setPayload(const KeyAssignment &function) { m_payload = function; }
    KeyAssignment payload() const { return m_payload; }
    // The picture under the pointer while the button is dragged.
    virtual QPixmap dragPixmap() const = 0;

protected:
    // Where the pointer holds the picture; `at` is where the drag began, in this button. The
    // picture's centre unless a button says otherwise.
    virtual QPoint dragHotSpot(const QPixmap &picture, const QPoint &at) const;

    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    KeyAssignment m_payload;
    QPoint m_pressPos;
};

} // namespace kv20
