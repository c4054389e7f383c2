#include "ui/detail/PerformancePage.h"

#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "protocol/MouseRules.h"
#include "ui/common/Accessibility.h"
#include "ui/common/Toast.h"
#include "ui/detail/SettingsCard.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kv20 {

namespace {

constexpr int kCardGap = 24;

// The cable's one rate radio carries no record code.
constexpr int kWiredRateId = MouseRules::kWiredPollingRate;

// Radios stand 16 px apart; each carries 6 px of focus frame on either side.
constexpr int kRadioGap = 16 - 2 * 6;

QRadioButton *radio(const QString &text, QWidget *parent) {
    auto *button = new QRadioButton(text, parent);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setProperty("role", QStringLiteral("settingRadio"));
    return button;
}

} // namespace

PerformancePage::PerformancePage(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {
    setObjectName(QStringLiteral("PerformancePage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(kCardGap);
    m_cards = cards;
    m_rateCard = new SettingsCard(this);
    m_rateCard->setControl(buildRateControl());
    m_directionCard = new SettingsCard(this);
    m_directionCard->setControl(buildDirectionControl());
    // Each card takes half the width whatever its texts' lengths (the descriptions wrap instead),
    // and both take the height of the taller.
    for (SettingsCard *card : {m_rateCard, m_directionCard}) {
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cards->addWidget(card, 1);
    }
    column->addLayout(cards);
    column->addStretch(1);

    m_selectedRate = m_context->mouseReportRate();
    if (const auto &config = m_context->mouseConfigInfo())
        m_selectedDirection = config->scroll_flag.value_or(m_selectedDirection);
    rebuildRateButtons();
    retranslate();

    connect(m_context, &DeviceContext::changed, this, [this](const ContextChange &change) {
        const auto &config = m_context->mouseConfigInfo();
        if (!config || !change.touchesAny({&MouseConfig::report_rate, &MouseConfig::scroll_flag}))
            return;
        m_selectedRate = config->report_rate.value_or(m_selectedRate);
        m_selectedDirection = config->scroll_flag.value_or(m_selectedDirection);
        showSelections();
    });
    connect(m_context, &DeviceContext::mouseReportRateChanged, this, [this] {
        m_selectedRate = m_context->mouseReportRate();
        showSelections();
    });
    connect(m_context, &DeviceContext::connectModeChanged, this, &PerformancePage::rebuildRateButtons);
    connect(m_context, &DeviceContext::pollingRatesChanged, this, &PerformancePage::rebuildRateButtons);
    connect(m_language, &LanguageService::languageChanged, this, &PerformancePage::retranslate);
}

// Side by side, each half the width, while half the width holds either card's controls; one above
// the other on a narrower page.
void PerformancePage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int half = std::max(m_rateCard->minimumSizeHint().width(), m_directionCard->minimumSizeHint().width());
    const auto direction = width() >= 2 * half + kCardGap ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_cards->direction() != direction)
        m_cards->setDirection(direction);
}

QWidget *PerformancePage::buildRateControl() {
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("pollingRates"));
    m_rateRow = new QHBoxLayout(row);
    m_rateRow->setContentsMargins(0, 0, 0, 0);
    m_rateRow->setSpacing(kRadioGap);
    m_rateRow->addStretch(1);
    m_rates = new QButtonGroup(this);
    m_rates->setExclusive(true);
    // toggled, not clicked: a click, Space, an arrow and a screen reader's toggle all check a
    // radio, and only a change of choice is written.
    connect(m_rates, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !m_showing)
            chooseRate(id);
    });
    return row;
}

QWidget *PerformancePage::buildDirectionControl() {
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("rollerDirections"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRadioGap);
    m_directions = new QButtonGroup(this);
    m_directions->setExclusive(true);
    m_forward = radio(QString(), row);
    m_reverse = radio(QString(), row);
    m_directions->addButton(m_forward, 0);
    m_directions->addButton(m_reverse, 1);
    layout->addWidget(m_forward);
    layout->addWidget(m_reverse);
    layout->addStretch(1);
    connect(m_directions, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !m_showing)
            chooseDirection(id);
    });
    return row;
}

void PerformancePage::rebuildRateButtons() {
    const bool wired = MouseRules::isWired(m_context->connectMode());
    const QList<int> rates = m_context->pollingRates();
    if (wired == m_wired && rates == m_shownRates && !m_rates->buttons().isEmpty())
        return;
    m_wired = wired;
    m_shownRates = rates;
    const bool hadFocus = std::any_of(m_rates->buttons().cbegin(), m_rates->buttons().cend(),
                                      [](QAbstractButton *b) { return b->hasFocus(); });
    for (QAbstractButton *button : m_rates->buttons()) {
        m_rates->removeButton(button);
        delete button;
    }
    QWidget *row = m_rateRow->parentWidget();
    const auto add = [&](const QString &label, int id) {
        QRadioButton *button = radio(label, row);
        m_rates->addButton(button, id);
        m_rateRow->insertWidget(m_rateRow->count() - 1, button);
    };
    // The labels are numbers in Hz and are not translated.
    if (wired) {
        add(QString::number(MouseRules::kWiredPollingRate), kWiredRateId);
    } else {
        for (int code = 0; code < rates.size(); ++code)
            add(QString::number(rates[code]), code);
    }
    // Made after the rest of the page: put back before the wheel direction, as drawn.
    QList<QWidget *> rateStops;
    for (QAbstractButton *button : m_rates->buttons())
        rateStops << button;
    accessibility::chainBefore(m_forward, rateStops);
    showSelections();
    if (hadFocus)
        m_rates->buttons().constFirst()->setFocus();
}

void PerformancePage::showSelections() {
    m_showing = true;
    if (QAbstractButton *rate = m_rates->button(m_wired ? kWiredRateId : m_selectedRate)) {
        rate->setChecked(true);
    } else if (QAbstractButton *checked = m_rates->checkedButton()) {
        // A code outside the table: no choice is shown.
        m_rates->setExclusive(false);
        checked->setChecked(false);
        m_rates->setExclusive(true);
    }
    if (QAbstractButton *direction = m_directions->button(m_selectedDirection)) {
        direction->setChecked(true);
    } else if (QAbstractButton *checked = m_directions->checkedButton()) {
        m_directions->setExclusive(false);
        checked->setChecked(false);
        m_directions->setExclusive(true);
    }
    m_showing = false;
}

void PerformancePage::chooseRate(int code) {
    if (code == kWiredRateId)
        return;
    m_selectedRate = code;
    const auto &config = m_context->mouseConfigInfo();
    if (!m_context->connectedMouse() || !config)
        return;
    MouseConfig changed = *config;
    changed.report_rate = code;
    // Not waited for; a change the mouse did not take is told, and the choice returns to what the
    // mouse holds.
    Toast::afterChange(this, m_context->updateMouseConfigData(changed));
}

void PerformancePage::chooseDirection(int value) {
    m_selectedDirection = value;
    const auto &config = m_context->mouseConfigInfo();
    if (!m_context->connectedMouse() || !config)
        return;
    MouseConfig changed = *config;
    changed.scroll_flag = value;
    // Not waited for; a change the mouse did not take is told, and the choice returns to what the
    // mouse holds.
    Toast::afterChange(this, m_context->updateMouseConfigData(changed));
}

void PerformancePage::retranslate() {
    m_rateCard->setTitle(m_language->t(QStringLiteral("pollingRateSetting")) + QStringLiteral("（Hz）"));
    m_rateCard->setDescription(m_language->t(QStringLiteral("pollingTip")));
    m_directionCard->setTitle(m_language->t(QStringLiteral("rollerDirection")));
    m_directionCard->setDescription(m_language->t(QStringLiteral("rollerDirectionTip")));
    // A screen reader names each radio group after its card.
    accessibility::markAsGroup(m_rateRow->parentWidget(), m_rateCard->title());
    accessibility::markAsGroup(m_directions->buttons().constFirst()->parentWidget(), m_directionCard->title());
    m_forward->setText(m_language->t(QStringLiteral("forwardDirection")));
    m_reverse->setText(m_language->t(QStringLiteral("reverseDirection")));
}

QList<QRadioButton *> PerformancePage::rateButtons() const {
    QList<QRadioButton *> shown;
    for (int i = 0; i < m_rateRow->count(); ++i)
        if (auto *button = qobject_cast<QRadioButton *>(m_rateRow->itemAt(i)->widget()))
            shown.append(button);
    return shown;
}

QList<QRadioButton *> PerformancePage::directionButtons() const {
    return {m_forward, m_reverse};
}

} // namespace kv20
