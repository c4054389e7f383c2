#pragma once

#include <QList>
#include <QWidget>

class QAbstractButton;
class QPropertyAnimation;

namespace kv20 {

class PaletteItem;

// A titled group of a palette: a header row that opens and closes the group (a chevron at its
// right shows which), and the group's items below it.
class PaletteGroup : public QWidget {
    Q_OBJECT
public:
    // Line items flow in rows; instruction items stand one under another.
    PaletteGroup(bool flowing, QWidget *parent = nullptr);

    QAbstractButton *header() const { return m_header; }
    void setTitle(const QString &title);
    QString title() const;

    void addItem(PaletteItem *item);
    const QList<PaletteItem *> &items() const { return m_items; }

    bool isExpanded() const { return m_expanded; }
    // Opens or closes the group; with `animated` the items slide in or out.
    void setExpanded(bool expanded, bool animated = true);

signals:
    void expandedChanged(bool expanded);

private:
    QAbstractButton *m_header;
    QWidget *m_body;
    QPropertyAnimation *m_animation;
    QList<PaletteItem *> m_items;
    bool m_expanded = true;
};

} // namespace kv20
