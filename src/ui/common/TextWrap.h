#pragma once

#include <QFontMetrics>
#include <QStringList>

namespace kv20 {

// A name broken into lines no wider than `width`: between words where it can, inside a word only
// where the word alone is wider than the line (a name typed without spaces). Every character is
// kept; nothing is elided.
QStringList wrapLines(const QString &text, const QFontMetrics &metrics, int width);

} // namespace kv20
