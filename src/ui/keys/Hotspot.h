#pragma once

#include <QMimeData>
#include <QPushButton>

namespace kv20 {

// One button of the mouse picture: a rounded label that selects the button, takes dropped
// functions and asks for its restore popover (pointer over it, or Delete / the menu key while it
// has the focus). The label is the button's function; a name too long for the room is cut.
class Hotspot : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kPadding = 16;

    Hotspot(int position, QWidget *parent = nullptr);

    int position() const { return m_position; }
    void setLabel(const QString &label);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The name of the restore offered to assistive technology; empty when the button is at its
    // factory function and there is nothing to restore.
    void setRestoreActionName(const QString &name) { m_restoreActionName = name; }
    const QString &restoreActionName() const { return m_restoreActionName; }
    // The width the label wants, border and padding included.
    int preferredWidth() const;

signals:
    void hovered(int position);
    void left(int position);
    void restoreAsked(int position);
    // The restore itself, asked without the popover (assistive technology).
    void restoreRequested(int position);
    void dropped(int position, const QMimeData *data);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QFont labelFont() const;
    void updateToolTip();

    int m_position;
    bool m_selected = false;
    QString m_restoreActionName;
};

} // namespace kv20
