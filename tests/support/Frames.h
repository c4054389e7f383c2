#pragma once

// Builders for the byte lists that frames, payloads and traces hold.
#include <QByteArray>

#include <initializer_list>
#include <utility>

namespace kv20::test {

// Bytes of a frame or payload from a list of values (each reduced to a byte).
QByteArray bytes(std::initializer_list<int> values);
// A 64-byte payload with the given values at the given indices.
QByteArray payload(std::initializer_list<std::pair<int, int>> indexValue);

} // namespace kv20::test
