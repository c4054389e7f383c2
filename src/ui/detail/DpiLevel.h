#pragma once

#include <QColor>
#include <QWidget>

class QFrame;
class QRadioButton;

namespace kv20 {

class DpiField;

// One column of the DPI level row: the level's radio button and, under it, its value in a box of
// the level's colours. Only the current level's field can be edited.
class DpiLevel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxWidth = 112;
    static constexpr int kBoxHeight = 50;
    static constexpr int kLabelHeight = 20;

    explicit DpiLevel(QWidget *parent = nullptr);

    QRadioButton *radio() const { return m_radio; }
    DpiField *field() const { return m_field; }

    // The level's colours; background may be invalid, which gives the colour at 10 % opacity.
    void setColors(const QColor &color, const QColor &background);
    // The current level carries currentLabel above its box and an editable field.
    void setCurrent(bool current, const QString &currentLabel);
    bool isCurrent() const { return m_current; }

private:
    QRadioButton *m_radio;
    QFrame *m_box;
    DpiField *m_field;
    QColor m_color;
    QColor m_background;
    bool m_current = false;
};

} // namespace kv20
