#pragma once

#include "protocol/Macro.h"

#include <QAbstractButton>
#include <QPointer>

#include <QLineEdit>

namespace kv20 {

class LanguageService;
class MacroDirectionMark;

// One event of a macro in the event list: a key (type 1), a pause (type 2) or a mouse button
// (type 3), drawn as a tile inside a cell with 16 px of room around it for its direction mark and
// the list's hover controls. The whole cell is this one widget and paints itself, so that a list of
// hundreds of events stays quick to build.
//
// A key tile captures the next key pressed while it has the focus; a mouse tile the next mouse
// button pressed over it (or 1 to 5 from the keyboard); a pause tile edits its value in a field.
// A tile dragged by 5 px or more is handed to the list to be dropped on another tile.
class MacroTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kCellPadding = 16;
    static constexpr int kDragDistance = 5;

    MacroTile(const MacroAction &item, LanguageService *language, QWidget *parent = nullptr);

    const MacroAction &item() const { return m_item; }
    void setItem(const MacroAction &item);
    // The tile inside the cell.
    QRect tileRect() const;
    bool isCapturing() const { return m_capturing; }
    bool isEditing() const { return m_editor != nullptr; }
    // Starts capturing (key and mouse tiles) or editing (pause tiles), with the focus.
    void begin();
    // The direction mark of a key or mouse tile (made on first use), nullptr for a pause.
    MacroDirectionMark *directionMark();
    // The last widget of this tile in the Tab order: its mark once made, else the tile.
    QWidget *lastInTabOrder() const;
    QLineEdit *pauseField() const { return m_editor; }
    void retranslate();
    // While recording the tiles take no input; the recorder has it.
    void setLocked(bool locked);
    // The button number of a mouse item, -1 when none or not a number 0 ... 4.
    static int buttonOf(const MacroAction &item);

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

signals:
    void changed(MacroTile *tile);
    void hovered(MacroTile *tile);
    void focused(MacroTile *tile);
    void deleteRequested(MacroTile *tile);
    void moveRequested(MacroTile *tile, int step);
    void dragMoved(MacroTile *tile, const QPoint &globalPos);
    void dropped(MacroTile *tile, const QPoint &globalPos);

protected:
    bool hitButton(const QPoint &pos) const override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool hasMark() const;
    void measure();
    void placeMark();
    void setCapturing(bool on);
    void toggleDirection();
    void onClicked();
    void finishEditing();
    void setButton(int button);
    QString label() const;

    MacroAction m_item;
    LanguageService *m_language;
    MacroDirectionMark *m_mark = nullptr;
    QPointer<QLineEdit> m_editor;
    QSize m_size;
    QSize m_tile;
    bool m_capturing = false;
    bool m_hover = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_locked = false;
};

} // namespace kv20
