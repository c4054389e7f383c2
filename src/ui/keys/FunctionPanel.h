#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace kv20 {

class DeviceContext;
class LanguageService;
class FunctionPalette;
class MacroListPanel;

// The side panel beside the mouse picture while a button is selected: four tabs, the System,
// Keyboard and Instruction palettes and the macros. Every tab's page lives as long as the panel,
// so each keeps its open groups and its last clicked function across tab switches and selections.
class FunctionPanel : public QWidget {
    Q_OBJECT
public:
    FunctionPanel(DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);

    int currentTab() const { return m_current; }
    void setCurrentTab(int index);
    QAbstractButton *tab(int index) const { return m_tabs.value(index); }
    // The palettes of the first three tabs, in tab order.
    FunctionPalette *palette(int index) const { return m_palettes.value(index); }
    // The macro tab's page.
    MacroListPanel *macroPage() const { return m_macroPage; }

    QSize sizeHint() const override;
    // The window, not the flowing palettes inside, sets the panel's height.
    bool hasHeightForWidth() const override { return false; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void retranslate();
    void followWindow();
    void fitToWindow();
    void fitTabs();

    DeviceContext *m_context;
    LanguageService *m_language;
    QList<QAbstractButton *> m_tabs;
    QList<FunctionPalette *> m_palettes;
    QStackedWidget *m_pages;
    MacroListPanel *m_macroPage;
    QPointer<QWidget> m_window;
    int m_current = 0;
};

} // namespace kv20
