/*
 * Gives Qt its own accessibility interfaces for the application object and for widgets that were
 * assigned a role, and makes the siblings of an overlay inert while it is up. Roles and inertness
 * are kept as dynamic properties on the widgets: the marking functions and the overlay guard set
 * them, the factory reads the role when Qt asks for an interface, and the role interface checks
 * the inert flag whenever its children are listed. The Tab chain helpers at the end share none of
 * this and work on Qt's focus chain alone.
 */
#include "ui/common/Accessibility.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <QWindow>

namespace kv20::accessibility {

namespace {

constexpr char kRoleProperty[] = "kv20AccessibleRole";
constexpr char kInertProperty[] = "kv20Inert";

// Qt's application root lists its top-level windows except popups; the open menus are added here,
// after them, as long as they are shown.
class ApplicationRoot : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(openMenus().size()); }

    // Indexes run through Qt's windows first and the open menus after them: with two windows and
    // one menu, 0 and 1 go to Qt and 2 is the menu. childCount and indexOfChild must keep the same
    // order.
    QAccessibleInterface *child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QMenu *> menus = openMenus();
        if (index - windows >= menus.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(menus.at(index - windows));
    }

    int indexOfChild(const QAccessibleInterface *child) const override {
        const int index = QAccessibleApplication::indexOfChild(child);
        if (index >= 0 || !child)
            return index;
        // An interface without an object, or with one that is no menu, casts to null; the list
        // never holds null, so the search gives -1.
        const qsizetype menu = openMenus().indexOf(qobject_cast<QMenu *>(child->object()));
        return menu < 0 ? -1 : QAccessibleApplication::childCount() + int(menu);
    }

    QAccessibleInterface *focusChild() const override {
        // An open menu holds the keyboard; its highlighted item is what has the focus.
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            QAccessibleInterface *menuInterface = QAccessible::queryAccessibleInterface(menu);
            // With no highlighted item activeAction is null and the index is -1, so the menu
            // itself is returned as the focus.
            const qsizetype active = menu->actions().indexOf(menu->activeAction());
            if (menuInterface && active >= 0 && active < menuInterface->childCount())
                return menuInterface->child(int(active));
            return menuInterface;
        }
        return QAccessibleApplication::focusChild();
    }

private:
    // Collected anew on every call, so a menu that closes drops out of the tree without any notice
    // to this class.
    static QList<QMenu *> openMenus() {
        QList<QMenu *> menus;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->isVisible())
                menus.append(menu);
        return menus;
    }
};

// A widget described with the role it was given. Its inert children (under an overlay) are left
// out of its children.
class RoleWidget : public QAccessibleWidget {
public:
    RoleWidget(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    // A window without an accessible name of its own is announced by its title, read at the time
    // of the question.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && role() == QAccessible::Window && widget()->accessibleName().isEmpty())
            return widget()->windowTitle();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(liveChildren().size()); }
    QAccessibleInterface *child(int index) const override {
        const QList<QAccessibleInterface *> children = liveChildren();
        return index >= 0 && index < children.size() ? children.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return int(liveChildren().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    // The one place that filters, so that count, index and lookup agree: if the second of three
    // children is inert, the count is 2 and index 1 is the third. A child interface without an
    // object is kept.
    QList<QAccessibleInterface *> liveChildren() const {
        QList<QAccessibleInterface *> children;
        const int count = QAccessibleWidget::childCount();
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface *child = QAccessibleWidget::child(i);
            if (child && !(child->object() && child->object()->property(kInertProperty).toBool()))
                children.append(child);
        }
        return children;
    }
};

// Returning null passes the object on to Qt's other factories, so widgets without a role keep
// their usual description. Interfaces made here belong to Qt's cache once returned.
QAccessibleInterface *factory(const QString &, QObject *object) {
    if (object && object == qApp)
        return new ApplicationRoot;
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        const QVariant role = widget->property(kRoleProperty);
        if (role.isValid())
            return new RoleWidget(widget, QAccessible::Role(role.toInt()));
    }
    return nullptr;
}

void installFactory() {
    // The static's initialiser runs once per process, so every marking function may call this
    // without registering the factory again.
    static const bool installed = (QAccessible::installFactory(factory), true);
    Q_UNUSED(installed);
}

void setRole(QWidget *widget, QAccessible::Role role) {
    installFactory();
    // Must come before the query below, which makes an interface when there is none yet: that one
    // then already has the role and stays.
    widget->setProperty(kRoleProperty, int(role));
    // An interface made before (Qt's own, asked for while the widget was built) is dropped; the
    // next question makes the one with the role.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void installApplicationRoot() {
    installFactory();
}

void markAsFrame(QWidget *window) {
    setRole(window, QAccessible::Window);
}

void markAsGroup(QWidget *container, const QString &name) {
    setRole(container, QAccessible::Grouping);
    container->setAccessibleName(name);
}

InertBackground::InertBackground(QWidget *overlay) {
    QWidget *parent = overlay->parentWidget();
    if (!parent)
        return;
    for (QObject *object : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(object);
        // Child windows such as dialogs are skipped, since they do not lie under the overlay.
        if (!widget || widget == overlay || widget->isWindow())
            continue;
        widget->setProperty(kInertProperty, true);
        m_hidden.append(widget);
        // Only widgets that this call disabled are noted, so the destructor does not enable one
        // that was disabled before.
        if (widget->isEnabled()) {
            widget->setEnabled(false);
            m_disabled.append(widget);
        }
    }
    // Tells assistive technology to read the parent's children again; sent after the flags are
    // set, so that the new list is already in force.
    QAccessibleEvent changed(parent, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
}

InertBackground::~InertBackground() {
    QWidget *parent = nullptr;
    for (const QPointer<QWidget> &widget : std::as_const(m_hidden))
        if (widget) {
            // An invalid QVariant removes the dynamic property altogether.
            widget->setProperty(kInertProperty, QVariant());
            // The parent is found through a surviving sibling, as the overlay may be gone by now.
            // If no sibling is left, no event is sent.
            parent = widget->parentWidget();
        }
    for (const QPointer<QWidget> &widget : std::as_const(m_disabled))
        if (widget)
            widget->setEnabled(true);
    if (parent) {
        QAccessibleEvent changed(parent, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
}

namespace {
bool isTabStop(const QWidget *widget) {
    // TabFocus is one bit of the policy: StrongFocus contains it and counts, ClickFocus does not.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}
} // namespace

QList<QWidget *> tabStopsIn(const QWidget *container) {
    QList<QWidget *> stops;
    if (!container)
        return stops;
    // The focus chain is a ring through the whole window, so the walk starts at the window and
    // ends when it comes back to it. The container itself is not listed.
    QWidget *start = container->window();
    QWidget *w = start;
    do {
        if (w != container && container->isAncestorOf(w) && isTabStop(w))
            stops << w;
        w = w->nextInFocusChain();
    } while (w && w != start);
    return stops;
}

// Each stop is linked behind the one before it: A with stops B and C sets A-B, then B-C. With a
// null `after` the first stop stays where it is and the others follow it.
QWidget *chainAfter(QWidget *after, const QList<QWidget *> &stops) {
    QWidget *previous = after;
    for (QWidget *stop : stops) {
        if (previous)
            QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    return previous;
}

void chainBefore(QWidget *before, const QList<QWidget *> &stops) {
    if (!before || stops.isEmpty())
        return;
    // The stop the chain reaches just before `before`, not counting the ones being moved.
    QWidget *previous = before->previousInFocusChain();
    // For a chain P, label, X, `before` with X being moved, the walk back skips X and the label
    // and ends at P, so X goes behind P.
    while (previous && previous != before && (!isTabStop(previous) || stops.contains(previous)))
        previous = previous->previousInFocusChain();
    // The walk went round the ring without meeting another stop, so there is nothing to link to
    // and the chain stays as it is.
    if (!previous || previous == before)
        return;
    chainAfter(previous, stops);
}

} // namespace kv20::accessibility
