#pragma once

#include <QFrame>

class QPushButton;

namespace kv20 {

// The small box under a hotspot that offers "Restore defaults" for that one button. It lives
// inside the picture area (not a window of its own), so moving the pointer from the hotspot into
// it keeps it open.
class RestorePopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 120;

    explicit RestorePopover(QWidget *parent = nullptr);

    // Shown for the button at `position`, its top-left at `topLeft` of the parent.
    void open(int position, QPoint topLeft);
    void close();
    int position() const { return m_position; }
    QPushButton *button() const { return m_button; }
    void setText(const QString &text);

signals:
    void restoreRequested(int position);
    void left();
    // Esc, or Restore chosen from the keyboard: the focus belongs to the hotspot again.
    void focusReturned(int position);

protected:
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPushButton *m_button;
    int m_position = -1;
};

} // namespace kv20
