#include "ui/common/PageTabButton.h"

#include <QAccessibleWidget>
#include <QKeyEvent>

namespace kv20 {

namespace {

constexpr char kPageTabProperty[] = "kv20PageTab";

class PageTabAccessible : public QAccessibleWidget {
public:
    explicit PageTabAccessible(QAbstractButton *tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return tab()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = tab()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override {
        if (name == pressAction())
            tab()->click();
    }

private:
    QAbstractButton *tab() const { return static_cast<QAbstractButton *>(widget()); }
};

// Asked before Qt's own button interface, for every object that becomes accessible; the property
// is set in the constructor, before anything can ask.
QAccessibleInterface *pageTabAccessible(const QString &, QObject *object) {
    // qobject_cast, not a cast: a tab being destroyed is asked about once more as a plain widget
    // (its focus is cleared in ~QWidget), and then is no button to describe.
    auto *button = qobject_cast<QAbstractButton *>(object);
    if (button && button->property(kPageTabProperty).toBool())
        return new PageTabAccessible(button);
    return nullptr;
}

} // namespace

PageTabButton::PageTabButton(QWidget *parent) : QAbstractButton(parent) {
    static const bool factoryInstalled = (QAccessible::installFactory(pageTabAccessible), true);
    Q_UNUSED(factoryInstalled);
    setProperty(kPageTabProperty, true);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void PageTabButton::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat())
            click();
        return;
    }
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        QList<PageTabButton *> strip;
        for (QObject *sibling : parentWidget()->children())
            if (sibling->property(kPageTabProperty).toBool())
                strip.append(static_cast<PageTabButton *>(sibling));
        const qsizetype step = event->key() == Qt::Key_Right ? 1 : strip.size() - 1;
        PageTabButton *next = strip.value((strip.indexOf(this) + step) % strip.size());
        next->setFocus(Qt::TabFocusReason);
        next->click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The look changes under the pointer.
void PageTabButton::enterEvent(QEnterEvent *event) {
    update();
    QAbstractButton::enterEvent(event);
}

void PageTabButton::leaveEvent(QEvent *event) {
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace kv20
