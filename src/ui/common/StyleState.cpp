#include "ui/common/StyleState.h"

#include <QStyle>
#include <QWidget>

namespace kv20::theme {

namespace {
// A widget not yet polished reads the property when it first is; one polished already (some are,
// early: a scroll area's bars as it lays itself out) is polished again.
void polishAgain(QWidget *widget) {
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
} // namespace

bool setStyleState(QWidget *widget, const char *name, const QVariant &value) {
    if (widget->property(name) == value)
        return false;
    widget->setProperty(name, value);
    polishAgain(widget);
    for (QWidget *child : widget->findChildren<QWidget *>())
        polishAgain(child);
    return true;
}

} // namespace kv20::theme
