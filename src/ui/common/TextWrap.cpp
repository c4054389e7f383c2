/*
 * Breaks text greedily into lines that fit a pixel width, adding words to a line while they fit
 * and handing a word wider than a whole line to splitWord().
 */
#include "ui/common/TextWrap.h"

#include <QTextBoundaryFinder>

namespace kv20 {

namespace {

// Cuts a word that no line holds into pieces that each fit, at grapheme boundaries, so that a
// character is never split.
QStringList splitWord(const QString &word, const QFontMetrics &metrics, int width) {
    QStringList pieces;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
    QString piece;
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const QString grapheme = word.mid(start, end - start);
        start = end;
        // A piece takes its first grapheme even when that alone is too wide, so no piece is empty.
        if (!piece.isEmpty() && metrics.horizontalAdvance(piece + grapheme) > width) {
            pieces << piece;
            piece.clear();
        }
        piece += grapheme;
    }
    if (!piece.isEmpty())
        pieces << piece;
    return pieces;
}

} // namespace

QStringList wrapLines(const QString &text, const QFontMetrics &metrics, int width) {
    if (text.isEmpty() || width <= 0 || metrics.horizontalAdvance(text) <= width)
        return {text};
    QStringList lines;
    QString line;
    const QStringList words = text.split(QLatin1Char(' '));
    for (const QString &word : words) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        line.clear();
        if (metrics.horizontalAdvance(word) <= width) {
            line = word;
            continue;
        }
        QStringList pieces = splitWord(word, metrics, width);
        // The last piece stays open as the current line, so the next word may join it. There is
        // one to take: an empty word has no width and was accepted above.
        line = pieces.takeLast();
        lines << pieces;
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

} // namespace kv20
