#pragma once

#include <QVariant>

class QWidget;

namespace kv20::theme {

// Sets a dynamic property that the global sheet's selectors read (`[error="true"]`) and polishes the
// widget and the widgets under it again, so that its rules and its descendants' follow. Nothing is
// polished when the property already holds the value: a polish costs as much as the widget's rules.
// Returns whether the property changed.
bool setStyleState(QWidget *widget, const char *name, const QVariant &value);

} // namespace kv20::theme
