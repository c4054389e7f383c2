#pragma once

#include <QFrame>

class QAction;

namespace kv20 {

class LanguageService;
class ProfileMenu;
class ProfileMenuButton;
class ProfileNameButton;

// One profile in the list: its name, which switches to it, and the menu button with Rename,
// Export and Delete. The active profile's row is marked.
class ProfileRow : public QFrame {
    Q_OBJECT
public:
    ProfileRow(LanguageService *language, QWidget *parent = nullptr);

    // Shows the profile at `position`.
    void showProfile(int position, const QString &displayedName, bool active, bool switching);
    void retranslate();

    int position() const { return m_position; }
    bool isActive() const { return m_active; }
    ProfileNameButton *nameButton() const { return m_name; }
    ProfileMenuButton *menuButton() const { return m_menuButton; }
    ProfileMenu *menu() const { return m_menu; }
    QAction *renameAction() const { return m_rename; }
    QAction *exportAction() const { return m_export; }
    QAction *deleteAction() const { return m_delete; }

signals:
    void switchRequested(int position);
    void renameRequested(int position);
    void exportRequested(int position);
    void deleteRequested(int position);

private:
    LanguageService *m_language;
    int m_position = -1;
    bool m_active = false;
    bool m_switching = false;
    ProfileNameButton *m_name;
    ProfileMenu *m_menu;
    ProfileMenuButton *m_menuButton;
    QAction *m_rename;
    QAction *m_export;
    QAction *m_delete;
};

} // namespace kv20
