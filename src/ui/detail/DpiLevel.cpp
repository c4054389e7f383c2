#include "ui/detail/DpiLevel.h"

#include "ui/common/StyleState.h"
#include "ui/common/Theme.h"
#include "ui/detail/DpiField.h"

#include <QFrame>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv20 {

DpiLevel::DpiLevel(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_radio = new QRadioButton(this);
    m_radio->setObjectName(QStringLiteral("dpiRadio"));
    m_radio->setProperty("role", QStringLiteral("dpiLevel"));
    m_radio->setMinimumHeight(kLabelHeight + 4);
    column->addWidget(m_radio, 0, Qt::AlignHCenter);

    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("dpiBox"));
    m_box->setProperty("role", QStringLiteral("dpiBox"));
    m_box->setFixedSize(kBoxWidth, kBoxHeight);
    auto *inBox = new QVBoxLayout(m_box);
    inBox->setContentsMargins(4, 4, 4, 4);
    m_field = new DpiField(m_box);
    m_field->setObjectName(QStringLiteral("dpiField"));
    m_field->setProperty("role", QStringLiteral("dpiField"));
    inBox->addWidget(m_field);
    column->addWidget(m_box, 0, Qt::AlignHCenter);
    // Coloured by the first setColors(), which comes before the level is shown.
}

void DpiLevel::setColors(const QColor &color, const QColor &background) {
    const QColor shownBackground = background.isValid() ? background : theme::withAlpha(color, 0x1a);
    if (color == m_color && shownBackground == m_background && !styleSheet().isEmpty())
        return;
    m_color = color;
    m_background = shownBackground;
    const QColor levelColor = m_color.isValid() ? m_color : theme::text;
    // The level's colours come from the product's definition, not from the theme: they are the one
    // part of the level's look that the global sheet cannot name, so the level carries them in a
    // sheet of its own, set only when they change. The rest (sizes, the current level's frame and
    // bold number) is the global sheet's "dpiLevel", "dpiBox" and "dpiField" roles. The label and
    // the number take the level's colour, lightened where it would not read on the box.
    const QString textColor = theme::css(theme::readableOn(levelColor, theme::detailBackground));
    setStyleSheet(QStringLiteral("QRadioButton#dpiRadio, QSpinBox#dpiField { color: %1; }"
                                 "QFrame#dpiBox { background: %2; }"
                                 "QFrame#dpiBox[current=\"true\"] { border-color: %3; }")
                      .arg(textColor, theme::css(m_background.isValid() ? m_background : QColor(Qt::transparent)),
                           theme::css(levelColor)));
}

void DpiLevel::setCurrent(bool current, const QString &currentLabel) {
    m_current = current;
    m_radio->setText(current ? currentLabel : QString());
    m_field->setReadOnly(!current);
    // The other levels' values are read from their radio buttons' names; the keyboard goes to the
    // one field that can be changed.
    m_field->setFocusPolicy(current ? Qt::StrongFocus : Qt::NoFocus);
    m_field->setAccessibleName(current ? currentLabel : QString());
    // The page refreshes its levels often, mostly with nothing about their look changed: the box and
    // the field are polished again only when the current level moves.
    theme::setStyleState(m_box, "current", current);
    theme::setStyleState(m_field, "current", current);
}

} // namespace kv20
