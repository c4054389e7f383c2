#include "shell/MainWindow.h"

#include "ui/common/Router.h"
#include "ui/common/Theme.h"
#include "ui/detail/DetailPage.h"
#include "ui/home/HomePage.h"

#include <QCloseEvent>

namespace kv20 {

MainWindow::MainWindow(LanguageService *language, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Gaming Mouse KV20"));
    resize(1550, 810);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, theme::windowBackground);
    setPalette(p);
    m_router = new Router(
        this,
        [language](Router &router, const QString &address) -> QWidget * {
            if (address.startsWith(QLatin1String("/detail/")))
                return new DetailPage(&router, language, Router::productNameOf(address));
            return new HomePage(&router, language);
        },
        this);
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
