#include "ui/detail/DpiLevel.h"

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
    m_radio->setMinimumHeight(kLabelHeight + 4);
    column->addWidget(m_radio, 0, Qt::AlignHCenter);

    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("dpiBox"));
    m_box->setFixedSize(kBoxWidth, kBoxHeight);
    auto *inBox = new QVBoxLayout(m_box);
    inBox->setContentsMargins(4, 4, 4, 4);
    m_field = new DpiField(m_box);
    m_field->setObjectName(QStringLiteral("dpiField"));
    inBox->addWidget(m_field);
    column->addWidget(m_box, 0, Qt::AlignHCenter);
    // Styled by the first setColors() or setCurrent(), which come before the level is shown.
}

void DpiLevel::setColors(const QColor &color, const QColor &background) {
    m_color = color;
    m_background = background.isValid() ? background : theme::withAlpha(color, 0x1a);
    restyle();
}

void DpiLevel::setCurrent(bool current, const QString &currentLabel) {
    m_current = current;
    m_radio->setText(current ? currentLabel : QString());
    m_field->setReadOnly(!current);
    // The other levels' values are read from their radio buttons' names; the keyboard goes to the
    // one field that can be changed.
    m_field->setFocusPolicy(current ? Qt::StrongFocus : Qt::NoFocus);
    m_field->setAccessibleName(current ? currentLabel : QString());
    restyle();
}

void DpiLevel::restyle() {
    const QColor levelColor = m_color.isValid() ? m_color : theme::text;
    const QString color = theme::css(levelColor);
    // The label and the number take the level's colour, lightened where it would not read on the box.
    const QString textColor = theme::css(theme::readableOn(levelColor, theme::detailBackground));
    // One sheet for the radio button, the box and the field: each sheet set costs a parse and a
    // polish of the widgets under it, and the page refreshes its levels often, mostly with nothing
    // about their look changed.
    const QString sheet =
        theme::sheet(QStringLiteral("QRadioButton#dpiRadio { color: %1; font-size: {{fontPx}}px; font-weight: 500;"
                                    " border: 2px solid transparent; border-radius: 4px; padding: 0 2px; }"
                                    "QRadioButton#dpiRadio:focus { border-color: white; }"
                                    "QRadioButton#dpiRadio::indicator { width: 12px; height: 12px; border-radius: 8px;"
                                    " border: 2px solid {{accent}}; background: transparent; }"
                                    "QRadioButton#dpiRadio::indicator:checked { background:"
                                    " qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,"
                                    " stop: 0 white, stop: 0.4 white, stop: 0.5 {{accent}}, stop: 1 {{accent}}); }"
                                    "QFrame#dpiBox { background: %2; border: 1px solid %3; border-radius: %4px; }"
                                    "QSpinBox { background: transparent; color: %1; font-size: %5px; font-weight: %6;"
                                    " border: 2px solid transparent; border-radius: 6px; }"
                                    "QSpinBox:focus { border-color: white; }"))
            .arg(textColor, theme::css(m_background.isValid() ? m_background : QColor(Qt::transparent)),
                 m_current ? color : QStringLiteral("transparent"), QString::number(theme::kRadius),
                 QString::number(m_current ? theme::kFontPx : theme::kSmallFontPx),
                 m_current ? QStringLiteral("bold") : QStringLiteral("normal"));
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

} // namespace kv20
