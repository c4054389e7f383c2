#pragma once

#include <QTimer>
#include <QWidget>

namespace kv20 {

// A small turning arc that says "working"; it only runs while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr, int size = 18);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace kv20
