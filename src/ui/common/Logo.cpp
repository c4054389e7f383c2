#include "ui/common/Logo.h"

#include "ui/common/Theme.h"

#include <QImage>
#include <QPixmap>

namespace kv20 {

namespace {
// The wordmark 40 px high at a pixel ratio: rendered for ratios 1 and 2, scaled from the nearest
// larger rendering for any other. Read as an image, outside Qt's pixmap cache (whose timer a held
// pixmap from it keeps running); the renderings are small enough to read for each header.
QPixmap wordmark(qreal ratio) {
    const int height = int(theme::kLogoHeight * ratio);
    QImage logo(height <= theme::kLogoHeight       ? QStringLiteral(":/assets/logo-40.png")
                : height <= 2 * theme::kLogoHeight ? QStringLiteral(":/assets/logo-80.png")
                                                   : QStringLiteral(":/assets/logo.png"));
    if (logo.height() != height)
        logo = logo.scaledToHeight(height, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(std::move(logo));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}
} // namespace

Logo::Logo(QWidget *parent) : QLabel(parent) {
    setObjectName(QStringLiteral("logo"));
    setAccessibleName(QStringLiteral("logo"));
    setPixmap(wordmark(devicePixelRatioF()));
}

} // namespace kv20
