#include "ui/common/Logo.h"

#include "ui/common/Theme.h"

#include <QPixmap>

namespace kv20 {

Logo::Logo(QWidget *parent) : QLabel(parent) {
    setObjectName(QStringLiteral("logo"));
    setAccessibleName(QStringLiteral("logo"));
    const qreal ratio = devicePixelRatioF();
    QPixmap logo = QPixmap(QStringLiteral(":/assets/logo.png"))
                       .scaledToHeight(int(theme::kLogoHeight * ratio), Qt::SmoothTransformation);
    logo.setDevicePixelRatio(ratio);
    setPixmap(logo);
}

} // namespace kv20
