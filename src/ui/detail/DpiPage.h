#pragma once

#include <QColor>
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
// with the slider, and the way back to the product's levels. Every change is written through the
// device context as a whole settings record.
class DpiPage : public QWidget {
    Q_OBJECT
public:
    DpiPage(DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);

    // What the page shows, for tests and assistive checks.
    QList<int> levelValues() const;
    int current() const { return m_current; }
    int count() const { return m_count; }
    int editValue() const { return m_editValue; }
    QList<int> marks() const { return m_marks; }
    DpiSlider *slider() const { return m_slider; }
    QPushButton *restoreButton() const { return m_restore; }
    // The shown level columns, in order.
    QList<DpiLevel *> shownLevels() const;

    // The marks drawn for a configuration: its own, or made up from its range when it has none.
    static QList<int> marksFor(const QJsonObject &configuration);
    // Where a committed value lands: clamped to the range, then rounded up to the step.
    static int committedValue(double value, int min, int max, int step);
    // A typed text as a number; text that is not one gives NaN.
    static double typedNumber(const QString &text);

    void selectLevel(int index);
    void commit(double value);
    void restoreDefaults();

private:
    struct Level {
        int value = 0;
        QColor color;
        QColor background;
    };

    QWidget *buildLevelRow();
    QWidget *buildSliderRow();
    void newDefinition();
    void takeFromRecord();
    void followMouse();
    void apply(const MouseConfig &record);
    void showEditValue(int value);
    void refresh();
    void retranslate();
    int minimum() const;
    int maximum() const;
    int step() const;
    int levelValue(int index, int missing) const;

    DeviceContext *m_context;
    LanguageService *m_language;
    QList<Level> m_levels;
    QJsonObject m_configuration;
    QList<int> m_marks;
    int m_current = 0;
    int m_count = 0;
    bool m_countTaken = false;
    bool m_refreshing = false;
    int m_editValue = 800;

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
