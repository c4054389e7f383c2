/*
 * Looks through a painter to the 32-bit image it draws into, testing engine, painter state,
 * device, format and transform in turn and giving nothing at the first mismatch.
 */
#include "ui/common/WindowImage.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace kv20 {

std::optional<WindowImage> windowImage(QPainter &painter, qreal ratio) {
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping() || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto *image = static_cast<QImage *>(device);
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale || std::abs(transform.m11() - ratio) > 1e-9 ||
        std::abs(transform.m22() - ratio) > 1e-9)
        return std::nullopt;
    const double dx = transform.dx(), dy = transform.dy();
    // A shift of 12.5 device pixels is refused: rows of pixels can only be copied to whole
    // positions.
    if (std::abs(dx - std::round(dx)) > 1e-9 || std::abs(dy - std::round(dy)) > 1e-9)
        return std::nullopt;
    WindowImage target;
    target.image = image;
    target.origin = QPoint(int(std::lround(dx)), int(std::lround(dy)));
    const QRegion clip = engine->systemClip();
    // An empty system clip is read as no restriction, so the whole image may be drawn. Any other
    // clip is cut to the image, which keeps row writes inside its memory.
    target.area = clip.isEmpty() ? QRegion(image->rect()) : clip.intersected(image->rect());
    return target;
}

} // namespace kv20
