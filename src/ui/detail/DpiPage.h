#pragma once

#include "context/DpiLevels.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace kv20 {

class DeviceContext;
class DpiLevel;
class DpiSlider;
class LanguageService;
struct MouseConfig;

// The "mousedpi" tab: the DPI levels in their colours, the current level, its value typed or set
// with the slider, and the way back to the product's levels. What each of those does to the levels
// is DpiLevels'; the page lays them out and writes the record they give through the device context.
class DpiPage : public QWidget {
    Q_OBJECT
public:
    DpiPage(DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);

    // What the page shows, for tests and assistive checks.
    QList<int> levelValues() const { return m_levels.values(); }
    int current() const { return m_levels.current(); }
    int count() const { return m_levels.count(); }
    int editValue() const { return m_levels.shownValue(); }
    QList<int> marks() const { return m_levels.marks(); }
    DpiSlider *slider() const { return m_slider; }
    QPushButton *restoreButton() const { return m_restore; }
    // The shown level columns, in order (made when the page is first shown).
    QList<DpiLevel *> shownLevels() const;

    static QList<int> marksFor(const QJsonObject &configuration) { return DpiLevels::marksFor(configuration); }

    void selectLevel(int index);
    void commit(double value);
    void restoreDefaults();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildLevelRow();
    QWidget *buildSliderRow();
    void newDefinition();
    void takeFromRecord();
    void followMouse();
    // Writes `fields` of the levels into the context's record, when there is one.
    void write(DpiLevels::Fields fields);
    void apply(const MouseConfig &record);
    void refresh();
    void retranslate();

    DeviceContext *m_context;
    LanguageService *m_language;
    DpiLevels m_levels;
    bool m_refreshing = false;
    bool m_stale = true; // the controls wait for the page to be shown

    QPushButton *m_restore;
    QWidget *m_levelRow;
    QList<DpiLevel *> m_levelWidgets;
    QButtonGroup *m_group;
    QLabel *m_empty;
    QLabel *m_slow;
    QLabel *m_fast;
    DpiSlider *m_slider;
    QLabel *m_tips;
};

} // namespace kv20
