#pragma once

#include "protocol/Macro.h"
#include "ui/macros/MacroTile.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kv20 {

class LanguageService;
class MacroTile;

// A macro's events as tiles in wrapping rows inside a vertically scrolling area, followed by the
// record button. Over the tile under the pointer (or with the focus) one shared set of controls
// appears: delete, and an insert menu at each side. Tiles are reordered by dragging one onto
// another. Every change the list makes is announced with the whole new list.
class MacroEventList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSidePadding = 32;
    static constexpr int kTileGap = 4;
    static constexpr int kRowGap = 48;
    static constexpr int kTopPadding = 48;
    static constexpr int kBottomPadding = 24;

    explicit MacroEventList(LanguageService *language, QWidget *parent = nullptr);

    // Shows another list; tiles are reused position by position.
    void setActions(const QList<MacroAction> &actions);
    const QList<MacroAction> &actions() const { return m_actions; }
    void setRecording(bool recording);
    bool isRecording() const { return m_recording; }
    void setMaximumAreaHeight(int height);

    const QList<MacroTile *> &tiles() const { return m_tiles; }
    QPushButton *recordButton() const { return m_record; }
    // The shared controls and the tile they stand on (nullptr while hidden).
    QToolButton *deleteButton() const { return m_delete; }
    QToolButton *insertBeforeButton() const { return m_insertBefore; }
    QToolButton *insertAfterButton() const { return m_insertAfter; }
    MacroTile *controlledTile() const { return m_controlled; }

    void retranslate();

signals:
    void actionsChanged(const QList<MacroAction> &actions);
    void recordClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MacroTile *makeTile(const MacroAction &item);
    void insertItem(int position, const MacroAction &item);
    void removeTile(MacroTile *tile);
    void moveTile(int from, int to);
    void relayout();
    void showControls(MacroTile *tile);
    void hideControls();
    bool controlsBusy() const;
    QToolButton *makeInsertButton(bool after);
    void updateRecordButton();
    void chainFocus(int position);

    LanguageService *m_language;
    QScrollArea *m_scroll;
    QWidget *m_canvas;
    QPushButton *m_record;
    QToolButton *m_delete;
    QToolButton *m_insertBefore;
    QToolButton *m_insertAfter;
    QLabel *m_ghost;
    QPointer<MacroTile> m_controlled;
    QList<MacroTile *> m_tiles;
    QList<MacroAction> m_actions;
    bool m_recording = false;
    bool m_menuOpen = false;
    int m_contentHeight = 0;
};

} // namespace kv20
