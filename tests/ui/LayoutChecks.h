#pragma once

// Geometry checks of a shown window: what it cuts off and what is too small for its content.

#include "ui/detail/DpiSlider.h"
#include "ui/keys/Hotspot.h"
#include "ui/macros/MacroModeButton.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

namespace kv20::test {

inline QString describe(const QWidget *w) {
    const QRect g = w->geometry();
    const QSize room = w->parentWidget() ? w->parentWidget()->size() : QSize();
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6 in %7x%8")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), QString::number(g.x()),
             QString::number(g.y()), QString::number(g.width()), QString::number(g.height()),
             QString::number(room.width()), QString::number(room.height()));
}

// The widgets that the window cuts off: every shown widget lies inside its parent, unless the parent
// is a scroll area's viewport whose scroll bar reaches the part that sticks out.
inline QStringList cutOff(QWidget *window) {
    QStringList cut;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->isWindow() || !w->isVisibleTo(window))
            continue;
        QWidget *parent = w->parentWidget();
        auto *area = qobject_cast<QAbstractScrollArea *>(parent->parentWidget());
        if (area && area->viewport() == parent) {
            const int wider = w->width() - parent->width();
            const int taller = w->height() - parent->height();
            QScrollBar *h = area->horizontalScrollBar();
            QScrollBar *v = area->verticalScrollBar();
            if ((wider > 0 && (!h->isVisibleTo(window) || h->maximum() < wider)) ||
                (taller > 0 && (!v->isVisibleTo(window) || v->maximum() < taller)))
                cut << describe(w) + QStringLiteral(" without a scroll bar to reach it");
            continue;
        }
        if (!parent->rect().contains(w->geometry()))
            cut << describe(w);
    }
    return cut;
}

// Whether a layout of the parent (or one nested in it) places the widget.
inline bool laidOut(const QLayout *layout, const QWidget *w) {
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == w || laidOut(item->layout(), w))
            return true;
    }
    return false;
}

// Shown widgets that their layout puts over each other: a row that cannot hold its fixed-size
// members lets them overlap.
inline QStringList overlapping(QWidget *window) {
    QStringList over;
    for (QWidget *parent : window->findChildren<QWidget *>()) {
        if (!parent->isVisibleTo(window) || !parent->layout())
            continue;
        QList<QWidget *> placed;
        for (QWidget *w : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (!w->isWindow() && w->isVisibleTo(window) && laidOut(parent->layout(), w))
                placed << w;
        for (qsizetype i = 0; i < placed.size(); ++i)
            for (qsizetype j = i + 1; j < placed.size(); ++j)
                if (placed[i]->geometry().intersects(placed[j]->geometry()))
                    over << describe(placed[i]) + QStringLiteral(" and ") + describe(placed[j]);
    }
    return over;
}

// What makes a scroll area's content wider than its viewport: the chain of widgets, from the content
// down, each the child that needs the most width.
inline QString widest(QAbstractScrollArea *area) {
    QStringList chain;
    QWidget *w = area->viewport()->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    while (w) {
        chain << describe(w) + QStringLiteral(" least %1").arg(w->minimumSizeHint().width());
        QWidget *next = nullptr;
        for (QWidget *child : w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && child->isVisibleTo(w) &&
                (!next || child->minimumSizeHint().width() + child->x() > next->minimumSizeHint().width() + next->x()))
                next = child;
        w = next;
    }
    return chain.join(QStringLiteral(" > "));
}

// The shown horizontal scroll bars, with what needs the width.
inline QStringList sidewaysScrollBars(QWidget *window) {
    QStringList shown;
    for (auto *area : window->findChildren<QAbstractScrollArea *>())
        if (area->isVisibleTo(window) && area->horizontalScrollBar()->isVisibleTo(window))
            shown << describe(area) + QStringLiteral(": ") + widest(area);
    return shown;
}

// The shown texts and controls narrower or lower than their content: a label that got less than
// its least size or, wrapping, less height than its lines; a push button narrower than a line of
// its text; another button narrower than its least size; a hotspot narrower than its name.
inline QStringList squeezed(QWidget *window) {
    QStringList small;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->isWindow() || !w->isVisibleTo(window))
            continue;
        const auto need = [&small, w](const QString &what) { small << describe(w) + QStringLiteral(" needs ") + what; };
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().isEmpty() && label->pixmap().isNull())
                continue; // a coloured dot or a spacer
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height())
                    need(QStringLiteral("%1 px high").arg(label->heightForWidth(label->width())));
            } else if (label->minimumSizeHint().width() > label->width() ||
                       label->minimumSizeHint().height() > label->height()) {
                need(QStringLiteral("%1x%2")
                         .arg(label->minimumSizeHint().width())
                         .arg(label->minimumSizeHint().height()));
            }
        } else if (auto *hotspot = qobject_cast<Hotspot *>(w)) {
            if (hotspot->preferredWidth() > hotspot->width())
                need(QStringLiteral("%1 px wide").arg(hotspot->preferredWidth()));
        } else if (auto *push = qobject_cast<QPushButton *>(w)) {
            const QFontMetrics metrics = push->fontMetrics();
            for (const QString &line : push->text().split(QLatin1Char('\n')))
                if (metrics.horizontalAdvance(line) > push->width())
                    need(QStringLiteral("room for \"%1\"").arg(line));
        } else if (qobject_cast<QAbstractButton *>(w) || qobject_cast<DpiSlider *>(w)) {
            // The playback-mode buttons draw an icon; their text is their name for assistive technology.
            if (qobject_cast<MacroModeButton *>(w))
                continue;
            if (w->minimumSizeHint().width() > w->width())
                need(QStringLiteral("%1 px wide").arg(w->minimumSizeHint().width()));
        }
    }
    return small;
}

} // namespace kv20::test
