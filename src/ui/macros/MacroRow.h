#pragma once

#include "ui/common/PayloadButton.h"

#include <QAbstractButton>
#include <QPoint>
#include <QWidget>

namespace kv20 {

// A small white drawing that acts: the pencil and the bin of a macro row, the plus of "Create
// macro". Named after what it does, for screen readers and the tooltip.
class GlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Glyph { Pencil, Bin, Plus };
    GlyphButton(Glyph glyph, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }
    // The drawing alone, for other painters.
    static void draw(QPainter &p, Glyph glyph, const QRectF &box, const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Glyph m_glyph;
};

// The name part of a macro row: a click binds the macro to the selected button, a drag carries
// the binding to any button of the mouse picture.
class MacroNameButton : public PayloadButton {
    Q_OBJECT
public:
    explicit MacroNameButton(QWidget *parent = nullptr);
    void setMacroName(const QString &name);
    QString macroName() const { return m_name; }
    QSize sizeHint() const override;
    // The row's name on the hover background, held where the drag began.
    QPixmap dragPixmap() const override;

protected:
    QPoint dragHotSpot(const QPixmap &picture, const QPoint &at) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
};

// One macro of the list: its name at the left, the pencil and the bin at the right; the whole row
// lights up under the pointer.
class MacroRow : public QWidget {
    Q_OBJECT
public:
    MacroRow(int position, QWidget *parent = nullptr);
    int position() const { return m_position; }
    MacroNameButton *nameButton() const { return m_name; }
    GlyphButton *editButton() const { return m_edit; }
    GlyphButton *deleteButton() const { return m_delete; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    int m_position;
    MacroNameButton *m_name;
    GlyphButton *m_edit;
    GlyphButton *m_delete;
};

} // namespace kv20
