#pragma once

#include "ui/common/PayloadButton.h"

namespace kv20 {

// One function of a palette: a button showing its label (and, in the instruction style, a
// description beside it). A click assigns it; a drag carries it to a button of the mouse picture.
class PaletteItem : public PayloadButton {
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
    // The item's label on the marked background, held at its centre while the item is dragged.
    QPixmap dragPixmap() const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont labelFont() const;
    QFont descriptionFont() const;

    Style m_style;
    QString m_label;
    QString m_description;
    bool m_marked = false;
};

} // namespace kv20
