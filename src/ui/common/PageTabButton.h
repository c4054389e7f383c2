#pragma once

#include <QAbstractButton>

namespace kv20 {

// One tab of a strip of page tabs (the detail page's tabs, the function panel's). It is checkable
// and takes the focus; Enter chooses it as Space does, and Left and Right choose the previous and
// next tab of the same strip, wrapping round. To assistive technology it is a page tab named by
// its text, selected while checked, with a press action. Subclasses draw it.
class PageTabButton : public QAbstractButton {
public:
    explicit PageTabButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

} // namespace kv20
