#pragma once

#include <QPushButton>

namespace kv20 {

class ProfileMenu;

// The three dots of a row: pointing at it opens the row's menu; from the keyboard Enter, Space and
// Down open it with its first choice selected.
class ProfileMenuButton : public QPushButton {
    Q_OBJECT
public:
    ProfileMenuButton(ProfileMenu *menu, QWidget *parent = nullptr);

    ProfileMenu *menu() const { return m_menu; }
    void openMenu(bool fromKeyboard);

protected:
    void enterEvent(QEnterEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void followPointer();

    ProfileMenu *m_menu;
};

} // namespace kv20
