#include "shell/MainWindow.h"

#include "shell/FirstFrame.h"
#include "ui/common/Accessibility.h"
#include "ui/common/Router.h"
#include "ui/common/Theme.h"
#include "ui/detail/DetailPage.h"
#include "ui/home/HomePage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPixmapCache>

namespace kv20 {

MainWindow::MainWindow(LanguageService *language, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Gaming Mouse KV20"));
    accessibility::markAsFrame(this);
    resize(1550, 810);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, theme::windowBackground);
    setPalette(p);
    m_router = new Router(
        this,
        // Each page is built inside the window from the start: a page built on its own and moved
        // into the window afterwards is polished a second time, widget by widget.
        [language, this](Router &router, const QString &address) -> QWidget * {
            if (address.startsWith(QLatin1String("/detail/")))
                return new DetailPage(&router, language, Router::productNameOf(address), this);
            return new HomePage(&router, language, this);
        },
        this);
    qApp->installEventFilter(this);
}

// Enter activates the focused button of the window as Space does, as people expect of a page's
// buttons, tabs and cards (Qt's own buttons take Enter only inside dialogs).
bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) || button->window() != this || !button->isEnabled())
        return false;
    if (!key->isAutoRepeat())
        button->click();
    return true;
}

void MainWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Qt's shared pixmap cache serves the start, which draws the same icons and pictures more than
    // once. After it the cache keeps nothing: each insert into it starts a timer that trims it every
    // 10 to 30 seconds for minutes, waking the program at rest on every page. The pages keep what
    // they draw again and again themselves (the cached layers their pictures), and an icon drawn
    // anew on a repaint costs less than those wake-ups.
    afterFirstFrame(this, this, [] {
        QPixmapCache::clear();
        QPixmapCache::setCacheLimit(0);
    });
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (m_hideOnClose) {
        event->ignore();
        hide();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace kv20
