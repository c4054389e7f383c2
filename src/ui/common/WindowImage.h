#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>

#include <optional>

class QPainter;

namespace kv20 {

// The window's own image under a painter of the raster engine (a widget's paint event or a
// graphics effect), for code that writes whole rows of pixels into it instead of going through
// the painter: with a clip of many rectangles the painter hands every image it draws to its
// general span blending (and a thread pool), which costs several times a plain row copy.
struct WindowImage {
    QImage *image = nullptr;
    QPoint origin; // where the painter's logical (0, 0) lies in the image, in device pixels
    QRegion area;  // the device pixels the painter may draw, within the image
};

// The window image under the painter, when the painter draws into a 32-bit raster image with no
// transformation but the pixel ratio's scale (equal to `ratio`) and a shift by whole device
// pixels, no clip of its own, opacity 1 and source-over. Else nothing, and the caller paints
// through the painter.
std::optional<WindowImage> windowImage(QPainter &painter, qreal ratio);

} // namespace kv20
