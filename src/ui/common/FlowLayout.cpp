/*
 * Places items left to right in centred rows and starts a new row when the next item does not fit.
 * A single routine, arrange, serves both to measure the height for a width and to set the
 * geometry, so the two cannot disagree.
 */
#include "ui/common/FlowLayout.h"

#include <QWidget>

namespace kv20 {

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt removes each one from the list, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) {
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

// Room for the widest and the tallest single item, as rows can wrap down to one item each.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const {
    QList<QList<QLayoutItem *>> rows(1);
    int rowWidth = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        // With a width of 100, a gap of 10 and items 40 wide, two make 90 and a third would make
        // 140, so it wraps. An empty row accepts its item even if that is too wide.
        if (!rows.last().isEmpty() && rowWidth + m_gap + w > rect.width()) {
            rows.append(QList<QLayoutItem *>());
            rowWidth = 0;
        }
        rowWidth += (rows.last().isEmpty() ? 0 : m_gap) + w;
        rows.last().append(item);
    }
    if (m_balanced && rows.size() > 1) {
        QList<QLayoutItem *> shown;
        for (const auto &row : rows)
            shown << row;
        // Rounded up: six items wrapped as five and one give (6 + 2 - 1) / 2 = 3 per row.
        const qsizetype perRow = (shown.size() + rows.size() - 1) / rows.size();
        QList<QList<QLayoutItem *>> even;
        bool fits = true;
        for (qsizetype i = 0; i < shown.size(); i += perRow) {
            even << shown.mid(i, perRow);
            int width = -m_gap;
            for (QLayoutItem *item : even.last())
                width += item->sizeHint().width() + m_gap;
            fits = fits && width <= rect.width();
        }
        // The even rows are dropped if one is too wide or their number differs: five items in four
        // rows give two per row and only three rows.
        if (fits && even.size() == rows.size())
            rows = even;
    }
    int y = rect.y();
    for (const auto &row : rows) {
        int width = 0, height = 0;
        for (QLayoutItem *item : row) {
            width += item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        width += m_gap * std::max<int>(0, int(row.size()) - 1);
        int x = rect.x() + std::max(0, (rect.width() - width) / 2);
        for (QLayoutItem *item : row) {
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), item->sizeHint()));
            x += item->sizeHint().width() + m_gap;
        }
        y += height + m_gap;
    }
    // Takes off the gap added after the last row; with nothing to show the result is 0.
    return y - rect.y() - m_gap;
}

} // namespace kv20
