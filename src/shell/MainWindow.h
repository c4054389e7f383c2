#pragma once

#include <QWidget>

#include <functional>

namespace kv20 {

class Router;
class LanguageService;

// The one main window ("main"): hosts the pages; closing it hides it while a tray icon can bring
// it back, else it ends the program.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(LanguageService *language, QWidget *parent = nullptr);

    Router *router() const { return m_router; }
    // Whether a close only hides the window (a tray icon exists to bring it back).
    void setHideOnClose(bool hide) { m_hideOnClose = hide; }
    bool hidesOnClose() const { return m_hideOnClose; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Router *m_router;
    bool m_hideOnClose = true;
    bool m_shown = false;
};

} // namespace kv20
