#pragma once

#include "i18n/QtTranslations.h"
#include "shell/BatteryWatch.h"
#include "shell/MainWindow.h"
#include "shell/TrayController.h"

#include <QObject>

namespace kv20 {

class LanguageService;
class SingleInstance;

// The running program around its one window: the main window on the home page, the tray icon with
// its Quit item and the mouse's battery, the hand-over from later starts and the update_tray_language
// command. Quit, and closing the window where no tray could bring it back, end the event loop with
// code 0.
class Shell : public QObject {
    Q_OBJECT
public:
    // Shown: the window opens at once. InTray: it waits in the tray until it is asked for (a tray
    // click, a second start); without a tray it is shown all the same, since nothing could ask.
    enum class Start { Shown, InTray };

    // instance: the lock of this copy, whose hand-overs bring the window back; may be null.
    Shell(LanguageService *language, SingleInstance *instance, Start start = Start::Shown, QObject *parent = nullptr);
    ~Shell() override;

    MainWindow *window() { return &m_window; }
    TrayController *tray() { return &m_tray; }
    BatteryWatch *batteryWatch() { return &m_batteryWatch; }

private:
    LanguageService *m_language;
    bool m_storeFailureShown = false;
    // Before the window, so that Qt's own texts in it are in the UI language from the start.
    QtTranslations m_qtTranslations;
    MainWindow m_window;
    TrayController m_tray;
    BatteryWatch m_batteryWatch;
};

} // namespace kv20
