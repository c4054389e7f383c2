/*
 * Builds byte arrays from integers, keeping the low eight bits of each.
 */
#include "support/Frames.h"

namespace kv20::test {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(char(quint8(v)));
    return b;
}

QByteArray payload(std::initializer_list<std::pair<int, int>> indexValue) {
    QByteArray p(64, '\0');
    // A repeated index keeps its last value.
    for (const auto &[i, v] : indexValue)
        p[i] = char(quint8(v));
    return p;
}

} // namespace kv20::test
