/*
 * Shows battery state and connection mode as two pairs of icon and text. Battery, charge flag,
 * connection mode and language signals all lead to refresh(), which reads the current values from
 * the context and rewrites both pairs. Whether the texts show is decided from outside: fullWidth()
 * tells the room they need, and setCompact() hides or shows them.
 */
#include "ui/detail/StatusArea.h"

#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "protocol/MouseRules.h"
#include "ui/common/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kv20 {

// The first match wins, so charging hides the level altogether and the thresholds must stay in
// ascending order. Each upper bound is inclusive: 25 fails the test for 5 and takes the 25% row,
// while 26 goes on to the 50% row. Above 75 the text has no value to fill in.
StatusArea::BatteryLook StatusArea::batteryLook(int battery, int chargeFlag, const QString &connectMode) {
    if (MouseRules::isCharging(chargeFlag, connectMode))
        return {QStringLiteral(":/assets/svgs/battery_charge.svg"), QStringLiteral("charging"), QString()};
    if (battery <= 5)
        return {QStringLiteral(":/assets/svgs/battery_5.svg"), QStringLiteral("lessThan"), QStringLiteral("5%")};
    if (battery <= 25)
        return {QStringLiteral(":/assets/svgs/battery_25.svg"), QStringLiteral("lessThan"), QStringLiteral("25%")};
    if (battery <= 50)
        return {QStringLiteral(":/assets/svgs/battery_50.svg"), QStringLiteral("lessThan"), QStringLiteral("50%")};
    if (battery <= 75)
        return {QStringLiteral(":/assets/svgs/battery_75.svg"), QStringLiteral("lessThan"), QStringLiteral("75%")};
    return {QStringLiteral(":/assets/svgs/battery_100.svg"), QStringLiteral("sufficientCharge"), QString()};
}

StatusArea::StatusArea(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {
    setObjectName(QStringLiteral("statusArea"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_batteryIcon = new QLabel(this);
    m_batteryText = new QLabel(this);
    m_batteryText->setObjectName(QStringLiteral("batteryText"));
    m_modeIcon = new QLabel(this);
    m_modeText = new QLabel(this);
    m_modeText->setObjectName(QStringLiteral("modeText"));
    for (QLabel *label : {m_batteryText, m_modeText})
        label->setProperty("role", QStringLiteral("statusText"));
    // The least width is the icons' alone, whatever the texts: the page decides when they show
    // (setCompact), so the texts never hold the row open.
    setMinimumWidth(24 + 16 + 24);
    row->addWidget(m_batteryIcon);
    row->addWidget(m_batteryText);
    // A spacer item gets no layout spacing of its own, so these 10 px and the row's 6 px make 16
    // px between the pairs. With the texts hidden, the same 16 px part the two icons, which the
    // minimum width counts on.
    row->addSpacing(16 - 6);
    row->addWidget(m_modeIcon);
    row->addWidget(m_modeText);
    connect(context, &DeviceContext::batteryChanged, this, &StatusArea::refresh);
    connect(context, &DeviceContext::chargeFlagChanged, this, &StatusArea::refresh);
    connect(context, &DeviceContext::connectModeChanged, this, &StatusArea::refresh);
    connect(language, &LanguageService::languageChanged, this, &StatusArea::refresh);
    refresh();
}

QString StatusArea::batteryText() const {
    return m_batteryText->text();
}
QString StatusArea::modeText() const {
    return m_modeText->text();
}

// Both texts must be set before the accessible names and tooltips below, which are copied from the
// labels.
void StatusArea::refresh() {
    const BatteryLook look = batteryLook(m_context->battery(), m_context->chargeFlag(), m_context->connectMode());
    m_batteryIconPath = look.icon;
    m_batteryIcon->setPixmap(theme::svgPixmap(look.icon, 24, QColor(), devicePixelRatioF()));
    m_batteryText->setText(look.value.isEmpty() ? m_language->t(look.textKey)
                                                : m_language->t(look.textKey, {{QStringLiteral("val"), look.value}}));
    const bool wired = MouseRules::isWired(m_context->connectMode());
    m_modeIconPath =
        wired ? QStringLiteral(":/assets/svgs/mode_usb.svg") : QStringLiteral(":/assets/svgs/mode_dongle.svg");
    m_modeIcon->setPixmap(theme::svgPixmap(m_modeIconPath, 24, QColor(), devicePixelRatioF()));
    m_modeText->setText(m_language->t(wired ? QStringLiteral("wiredConnect") : QStringLiteral("2.4GConnect")));
    // The icons say what the texts beside them say, and are named so.
    m_batteryIcon->setAccessibleName(m_batteryText->text());
    m_modeIcon->setAccessibleName(m_modeText->text());
    m_batteryIcon->setToolTip(m_batteryText->text());
    m_modeIcon->setToolTip(m_modeText->text());
    updateGeometry();
}

// Measured from the label texts and not from the layout, which leaves hidden labels out, so the
// answer is the same in compact mode and can tell when the texts fit again. Texts of 60 and 80 px
// give 24 + 6 + 60 + 16 + 24 + 6 + 80 = 216.
int StatusArea::fullWidth() const {
    const auto textWidth = [](const QLabel *label) {
        label->ensurePolished(); // the texts' 14 px come from their style sheet
        return label->fontMetrics().horizontalAdvance(label->text());
    };
    // Two icons, the texts with the 6 px after each icon, and the 16 px between the two pairs.
    return 24 + 6 + textWidth(m_batteryText) + 16 + 24 + 6 + textWidth(m_modeText);
}

// Hidden labels still receive their texts in refresh(), so the tooltips stay current while only
// the icons show.
void StatusArea::setCompact(bool compact) {
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_batteryText->setVisible(!compact);
    m_modeText->setVisible(!compact);
}

} // namespace kv20
