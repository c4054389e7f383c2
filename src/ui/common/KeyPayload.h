#pragma once

#include "context/KeyAssignment.h"

#include <functional>
#include <optional>

class QAbstractButton;
class QMimeData;
class QMouseEvent;
class QPixmap;
class QPoint;

namespace kv20 {

// What a dragged function carries to a button: the name to show and the action, as the JSON text
// {type, keyName, code1, code2, code3} under the MIME type "keyCode".
namespace KeyPayload {

inline constexpr char kMimeType[] = "keyCode";

QMimeData *toMimeData(const KeyAssignment &function);
// The function a drop carries; nothing when it has no payload or the payload is not a JSON object
// with a numeric type and codes in 0..255.
std::optional<KeyAssignment> fromMimeData(const QMimeData *data);

// Starts dragging `function` from `source` once the pointer has moved the drag distance from
// `pressPos` with the left button held; the pressed button is let up first, so a drag is never a
// click. `picture(hotSpot)` gives the image under the pointer and sets where the pointer holds it.
// False when the move is no drag, and the button should handle it as usual.
bool dragOnMove(QAbstractButton *source, const QMouseEvent *event, const QPoint &pressPos,
                const KeyAssignment &function, const std::function<QPixmap(QPoint &hotSpot)> &picture);

} // namespace KeyPayload
} // namespace kv20
