#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QString;

namespace kv20 {

// What assistive technology sees beyond what Qt's widgets describe themselves.
namespace accessibility {

// The application's accessible root also lists the open popup menus (Qt leaves them out), so a
// screen reader walking the tree finds an open menu and its focused item. Install it once the
// application exists (the newest description wins) and before the first accessibility query,
// which caches the root; later calls do nothing.
void installApplicationRoot();

// The window as a frame (a plain top-level widget is otherwise a filler).
void markAsFrame(QWidget *window);

// A widget that holds related controls (a radio group) as a named grouping.
void markAsGroup(QWidget *container, const QString &name);

// While it lives, everything else in the overlay's parent is inert: out of the Tab chain, out of the
// pointer's reach and, when the parent is a frame, out of the accessibility tree; the overlay (and
// what appears after it, such as a toast) stays. What was disabled before is left as it was.
class InertBackground {
public:
    explicit InertBackground(QWidget *overlay);
    ~InertBackground();
    InertBackground(const InertBackground &) = delete;
    InertBackground &operator=(const InertBackground &) = delete;

private:
    QList<QPointer<QWidget>> m_hidden;
    QList<QPointer<QWidget>> m_disabled;
};

// The Tab chain of widgets made after the page around them (rows that come and go, a panel opened
// later): Qt appends a new widget at the window's end of the chain, so these put them in place.
// The Tab stops among `container`'s descendants, hidden ones too, in the window's present Tab
// order.
QList<QWidget *> tabStopsIn(const QWidget *container);
// Moves `stops` into the Tab chain right after `after`, in this order; returns the last of them, or
// `after` when there are none.
QWidget *chainAfter(QWidget *after, const QList<QWidget *> &stops);
// Moves `stops` into the Tab chain right before `before`, in this order.
void chainBefore(QWidget *before, const QList<QWidget *> &stops);

} // namespace accessibility

} // namespace kv20
