#pragma once

#include <QMenu>
#include <QPointer>

namespace kv20 {

// A row's menu of profile actions. Opened by pointing at its button, it closes once the pointer has
// left both the button and the menu. A small triangle at its top points at the button.
class ProfileMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int kArrowHeight = 6;

    explicit ProfileMenu(QWidget *parent = nullptr);

    // Opens under `anchor`, its right edge at the anchor's; with `fromKeyboard` the first item
    // that can be chosen is selected.
    void openAt(QWidget *anchor, bool fromKeyboard);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_anchor;
};

} // namespace kv20
