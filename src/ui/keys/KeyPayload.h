#pragma once

#include "context/KeyAssignment.h"

#include <optional>

class QMimeData;

namespace kv20 {

// What a dragged function carries to a button: the name to show and the action, as the JSON text
// {type, keyName, code1, code2, code3} under the MIME type "keyCode".
namespace KeyPayload {

inline constexpr char kMimeType[] = "keyCode";

QMimeData *toMimeData(const KeyAssignment &function);
// The function a drop carries; nothing when it has no payload or the payload is not a JSON object
// with a numeric type and codes in 0..255.
std::optional<KeyAssignment> fromMimeData(const QMimeData *data);

} // namespace KeyPayload
} // namespace kv20
