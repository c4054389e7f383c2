/*
 * Turns named SVG resources into tinted pixmaps and maps mouse button and playback mode numbers to
 * drawing names. pixmap keeps both the SVG bytes and the finished pictures for the life of the
 * process, without a lock, so it belongs on the GUI thread like QPixmap itself.
 */
#include "ui/macros/MacroIcons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this function outside it.
static void initMacroIconResources() {
    Q_INIT_RESOURCE(kv20assets);
}

namespace kv20::MacroIcons {

QPixmap pixmap(const QString &name, QSize size, const QColor &color, qreal devicePixelRatio) {
    static QHash<QString, QByteArray> sources;
    static QHash<QString, QPixmap> rendered;
    // Everything that shapes the picture is part of the key, for example plus|20x20|#ffffffff|1.
    const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color.name(QColor::HexArgb))
                            .arg(devicePixelRatio);
    if (auto it = rendered.constFind(key); it != rendered.constEnd())
        return it.value();
    auto source = sources.find(name);
    if (source == sources.end()) {
        initMacroIconResources();
        QFile file(QStringLiteral(":/assets/icons/macro/%1.svg").arg(name));
        // A file that fails to open is stored as empty bytes: it is not tried again and gives a
        // transparent picture.
        source = sources.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    QByteArray svg = source.value();
    const QByteArray tint = color.name().toLatin1();
    // Works on a copy, so the cached source keeps its white for the next tint. The match is
    // case-sensitive, and other colours in the drawing stay.
    svg.replace("#FFFFFF", tint);
    QPixmap picture(size * devicePixelRatio);
    picture.fill(Qt::transparent);
    if (!svg.isEmpty()) {
        QSvgRenderer renderer(svg);
        QPainter painter(&picture);
        // The tint is plain #rrggbb without alpha, so transparency is applied here.
        painter.setOpacity(color.alphaF());
        renderer.render(&painter);
    }
    // Set after drawing: 20 by 20 at ratio 2 is painted on 40 by 40 pixels and then counts as 20
    // by 20.
    picture.setDevicePixelRatio(devicePixelRatio);
    rendered.insert(key, picture);
    return picture;
}

// A number without a drawing gives an empty name, as in modeDrawing.
QString mouseDrawing(int button) {
    switch (button) {
    case 0:
        return QStringLiteral("mouse-left");
    case 1:
        return QStringLiteral("mouse-wheel");
    case 2:
        return QStringLiteral("mouse-right");
    case 3:
        return QStringLiteral("mouse-back");
    case 4:
        return QStringLiteral("mouse-forward");
    default:
        return {};
    }
}

QSize mouseDrawingSize(int button) {
    return button == 3 || button == 4 ? QSize(44, 54) : QSize(40, 54);
}

QString modeDrawing(int type) {
    switch (type) {
    case 2:
        return QStringLiteral("mode-hold");
    case 4:
        return QStringLiteral("mode-same-key");
    case 3:
        return QStringLiteral("mode-other-key");
    case 0:
        return QStringLiteral("mode-repeat");
    default:
        return {};
    }
}

} // namespace kv20::MacroIcons
