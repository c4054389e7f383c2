#pragma once

#include <QAbstractButton>

namespace kv20 {

// The small triangle beside an event tile that says whether the event is a press (pointing down,
// under the tile) or a release (pointing up, over it). It is a button of its own: a click, Enter or
// Space switches the event between the two.
class MacroDirectionMark : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize kTriangle{16, 10};

    explicit MacroDirectionMark(QWidget *parent = nullptr);
    void setPointsDown(bool pointsDown);
    bool pointsDown() const { return m_down; }
    QSize sizeHint() const override { return {kTriangle.width() + 8, kTriangle.height() + 4}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_down = true;
};

} // namespace kv20
