#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QMimeData;
class QPushButton;

namespace kv20 {

class ContextChange;
class DeviceContext;
class FunctionPanel;
class Hotspot;
class KeyPictureArea;
class LanguageService;
class ResetKeysDialog;
class RestorePopover;
struct MouseKey;

// The key remapping tab: the mouse picture with one hotspot per button, the function panel beside
// it while a button is selected, restoring one or all buttons, and functions dropped on a hotspot.
// Everything it shows is read from the device context; it keeps only the open popover and dialog.
class KeyAssignmentPage : public QWidget {
    Q_OBJECT
public:
    KeyAssignmentPage(DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);

    // Whether a button does what it did when the mouse left the factory (type and code1 by
    // position; positions from 6 on never do).
    static bool atFactoryFunction(const MouseKey &key);

    QList<Hotspot *> hotspots() const { return m_hotspots; }
    Hotspot *hotspot(int position) const;
    QPushButton *resetButton() const { return m_resetButton; }
    RestorePopover *restorePopover() const { return m_popover; }
    FunctionPanel *functionPanel() const;
    ResetKeysDialog *resetDialog() const;
    KeyPictureArea *pictureArea() const { return m_area; }

    // What Esc does on this page: closes the restore popover when it is open, else clears the
    // selection (which closes the function panel). False when there was neither.
    bool closeInnermost();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildHotspots();
    void refresh();
    void keysChanged(const ContextChange &change);
    void showKey(Hotspot *h);
    void showRestorable();
    void syncPanel();
    void place();
    void fitRow();
    // Each hotspot's rectangle with the column's top-left corner as origin, and the room the
    // column with its hotspots takes on either side of that corner.
    QList<QRect> hotspotRects() const;
    void chainTabs();
    std::pair<int, int> reach() const;
    QString label(const MouseKey &key) const;
    bool restorable(int position) const;
    QPoint popoverPlace(const Hotspot *hotspot) const;
    void showRestore(int position, bool byKeyboard);
    void closeRestoreIfLeft();
    void restore(int position);
    void drop(int position, const QMimeData *data);
    void openResetDialog();
    void retranslate();

    DeviceContext *m_context;
    LanguageService *m_language;
    QHBoxLayout *m_row;
    KeyPictureArea *m_area;
    QList<Hotspot *> m_hotspots;
    QPushButton *m_resetButton;
    RestorePopover *m_popover;
    QPointer<FunctionPanel> m_panel;
    QPointer<ResetKeysDialog> m_dialog;
};

} // namespace kv20
