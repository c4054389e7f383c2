#include "ui/detail/DpiField.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLineEdit>

namespace kv20 {

namespace {

// A level that is not the current one only shows its value: a named, read-only field that offers
// no stepping. The current level's field is Qt's own spin box.
class ReadOnlyDpiFieldAccessible : public QAccessibleWidget {
public:
    explicit ReadOnlyDpiFieldAccessible(DpiField *field) : QAccessibleWidget(field, QAccessible::SpinBox) {}

    // The value is told as text only: a value interface would have assistive technology offer to
    // step it.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value || t == QAccessible::Description)
            return QString::number(field()->shownValue());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        return s;
    }
    QStringList actionNames() const override { return {}; }
    void doAction(const QString &) override {}

private:
    DpiField *field() const { return static_cast<DpiField *>(widget()); }
};

QAccessibleInterface *dpiFieldAccessible(const QString &, QObject *object) {
    auto *field = qobject_cast<DpiField *>(object);
    if (field && field->isReadOnly())
        return new ReadOnlyDpiFieldAccessible(field);
    return nullptr;
}

bool isEnter(const QKeyEvent *event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

DpiField::DpiField(QWidget *parent) : QSpinBox(parent) {
    static const bool factoryInstalled = (QAccessible::installFactory(dpiFieldAccessible), true);
    Q_UNUSED(factoryInstalled);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAlignment(Qt::AlignCenter);
    setFrame(false);
    // Values arrive as commits, not while the digits are typed.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(this, &QSpinBox::valueChanged, this, &DpiField::valueSet);
}

void DpiField::showValue(int value) {
    m_shown = value;
    m_showing = true;
    setValue(value);
    // Text that did not parse stays in the line edit when the value itself did not change.
    lineEdit()->setText(textFromValue(this->value()));
    m_showing = false;
}

QValidator::State DpiField::validate(QString &input, int &) const {
    bool ok = false;
    const int v = input.trimmed().toInt(&ok);
    return ok && v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

void DpiField::fixup(QString &) const {}

void DpiField::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Esc takes back what was typed: the field shows the level's value again, so that leaving
        // it afterwards finds nothing to commit. With nothing typed Esc belongs to the page.
        if (isEditing()) {
            m_enterDown = false;
            showValue(m_shown);
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    if (isEnter(event)) {
        // The spin box would interpret (and so throw away) a text it cannot read; the page reads it.
        if (!event->isAutoRepeat())
            m_enterDown = true;
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void DpiField::keyReleaseEvent(QKeyEvent *event) {
    if (isEnter(event)) {
        event->accept();
        if (event->isAutoRepeat() || !m_enterDown)
            return;
        m_enterDown = false;
        if (!isReadOnly())
            emit committed(lineEdit()->text());
        return;
    }
    QSpinBox::keyReleaseEvent(event);
}

bool DpiField::isEditing() const {
    return !isReadOnly() && lineEdit()->text() != textFromValue(m_shown);
}

void DpiField::focusOutEvent(QFocusEvent *event) {
    const QString typed = lineEdit()->text();
    const bool edited = isEditing();
    m_enterDown = false;
    m_leaving = true;
    QSpinBox::focusOutEvent(event);
    m_leaving = false;
    if (edited)
        emit committed(typed);
}

void DpiField::changeEvent(QEvent *event) {
    QSpinBox::changeEvent(event);
    // Whether the field can be changed decides which accessible interface describes it; the one
    // made for the old state is dropped, and the next question makes the right one.
    if (event->type() != QEvent::ReadOnlyChange || isReadOnly() == m_describedReadOnly)
        return;
    m_describedReadOnly = isReadOnly();
    if (QAccessibleInterface *old = QAccessible::queryAccessibleInterface(this))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
}

void DpiField::wheelEvent(QWheelEvent *event) {
    // A wheel turned over the page scrolls it; it does not rewrite the mouse's DPI.
    event->ignore();
}

void DpiField::valueSet(int value) {
    if (m_showing || m_leaving)
        return;
    if (isReadOnly()) {
        showValue(m_shown);
        return;
    }
    emit committed(QString::number(value));
}

} // namespace kv20
