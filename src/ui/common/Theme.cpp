#include "ui/common/Theme.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

static void initAssetResources() { Q_INIT_RESOURCE(kv20assets); }

namespace kv20::theme {

QString styleSheet() {
    return QStringLiteral(R"(
QWidget { color: #F7FAFC; font-size: 16px; }
QToolTip { color: #F7FAFC; background: #2b2d31; border: 1px solid #aaaaaa; }
QPushButton#primary { background: #FF5019; color: white; border: none; border-radius: 8px; padding: 0 12px; }
QPushButton#primary:hover { background: rgb(255, 165, 0); }
QPushButton#primary:disabled { background: rgba(255, 80, 25, 0.55); color: rgba(255, 255, 255, 0.8); }
QPushButton#outline { background: transparent; color: white; border: 1px solid #D7DEE3; border-radius: 8px; padding: 0 12px; }
QPushButton#outline:hover { background: rgba(255, 255, 255, 0.08); }
QMenu { background: #1A202C; color: #F7FAFC; border: 1px solid #4A5568; padding: 4px; }
QMenu::item { padding: 6px 12px; border-radius: 4px; }
QMenu::item:selected { background: #FF5019; color: white; }
QDialog { background: #2D3748; }
QListWidget { background: #1A202C; border: 1px solid #4A5568; border-radius: 6px; }
QListWidget::item { padding: 8px; }
QListWidget::item:selected { background: rgba(255, 80, 25, 0.35); }
QScrollArea { background: transparent; border: none; }
)");
}

void apply(QApplication &app) {
    initAssetResources();
    QPalette p = app.palette();
    p.setColor(QPalette::Window, windowBackground);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, windowBackground);
    p.setColor(QPalette::AlternateBase, card);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, card);
    p.setColor(QPalette::ToolTipText, text);
    app.setPalette(p);
    QFont font = app.font();
    font.setPixelSize(kFontPx);
    app.setFont(font);
    app.setStyleSheet(styleSheet());
}

QPixmap svgPixmap(const QString &resource, int size, const QColor &color, qreal devicePixelRatio) {
    initAssetResources();
    static QHash<QString, QByteArray> sources;
    auto it = sources.find(resource);
    if (it == sources.end()) {
        QFile file(resource);
        it = sources.insert(resource, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    QByteArray svg = it.value();
    if (color.isValid())
        svg.replace("#FFFFFF", color.name().toLatin1()).replace("#ffffff", color.name().toLatin1());
    QSvgRenderer renderer(svg);
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace kv20::theme
