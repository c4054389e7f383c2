#pragma once

#include <QFrame>
#include <QPropertyAnimation>

class QLabel;

namespace kv20 {

// One device on the home page: its product name over the product picture. Rises under the pointer.
class DeviceCard : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int lift READ lift WRITE setLift)
public:
    explicit DeviceCard(const QString &productName, QWidget *parent = nullptr);

    QString productName() const { return m_productName; }
    int lift() const { return m_lift; }
    void setLift(int lift);
    // What a click does: opens the device (a card without a product name opens nothing).
    void activate();

signals:
    void clicked(const QString &productName);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHovered(bool hovered);

    QString m_productName;
    QLabel *m_name;
    QWidget *m_body;
    bool m_hovered = false;
    bool m_focused = false;
    int m_lift = 0;
    QPropertyAnimation m_rise;
};

} // namespace kv20
