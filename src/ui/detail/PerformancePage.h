#pragma once

#include <QWidget>

class QBoxLayout;

class QButtonGroup;
class QHBoxLayout;
class QRadioButton;

namespace kv20 {

class DeviceContext;
class LanguageService;
class SettingsCard;

// The polling rate and the wheel direction, each on its own card. A choice is written through the
// device context at once; the selections follow the context, also while the page is hidden.
class PerformancePage : public QWidget {
    Q_OBJECT
public:
    PerformancePage(DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);

    // The radio buttons as shown, for tests and assistive checks.
    QList<QRadioButton *> rateButtons() const;
    QList<QRadioButton *> directionButtons() const;
    int selectedRate() const { return m_selectedRate; }
    int selectedDirection() const { return m_selectedDirection; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildRateControl();
    QWidget *buildDirectionControl();
    void rebuildRateButtons();
    void showSelections();
    void chooseRate(int code);
    void chooseDirection(int value);
    void retranslate();

    DeviceContext *m_context;
    LanguageService *m_language;
    SettingsCard *m_rateCard;
    QBoxLayout *m_cards = nullptr;
    SettingsCard *m_directionCard;
    QHBoxLayout *m_rateRow;
    QButtonGroup *m_rates;
    QButtonGroup *m_directions;
    QRadioButton *m_forward;
    QRadioButton *m_reverse;
    bool m_wired = false;
    QList<int> m_shownRates;
    bool m_showing = false; // the page itself is checking radios: not a user's choice
    int m_selectedRate = 0;
    int m_selectedDirection = 0;
};

} // namespace kv20
