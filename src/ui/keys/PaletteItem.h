#pragma once

#include "context/KeyAssignment.h"

#include <QAbstractButton>
#include <QPoint>

namespace kv20 {

// One function of a palette: a button showing its label (and, in the instruction style, a
// description beside it). A click assigns it; a drag carries it to a button of the mouse picture.
class PaletteItem : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { Line, Instruction };

    PaletteItem(Style style, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    bool isMarked() const { return m_marked; }
    void setMarked(bool marked);
    // What a drag started on this item carries.
    void setPayload(const KeyAssignment &function) { m_payload = function; }
    KeyAssignment payload() const { return m_payload; }

    // The picture under the pointer while the item is dragged.
    QPixmap dragPixmap() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont labelFont() const;
    QFont descriptionFont() const;

    Style m_style;
    QString m_label;
    QString m_description;
    bool m_marked = false;
    KeyAssignment m_payload;
    QPoint m_pressPos;
};

} // namespace kv20
