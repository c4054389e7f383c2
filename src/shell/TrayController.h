#pragma once

#include "shell/Autostart.h"
#include "shell/BatteryWatch.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace kv20 {

class LanguageService;

// The tray icon with its menu ("Start at login", Quit), the update_tray_language command that
// relabels Quit, and the mouse's battery: in the tooltip, and a desktop notice when it runs low.
class TrayController : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kIconResource = ":/assets/icons/favicon.png";
    static constexpr const char *kIconWarning = "⚠️ 无法加载图标 icons/favicon.png";

    // window: the main window that a left click brings back before the menu opens.
    explicit TrayController(QWidget *window, QObject *parent = nullptr);
    ~TrayController() override;

    // The Quit label for a language code, by exact comparison within codes of the same length.
    static QString quitLabelFor(const QString &lang);
    // Decodes icon data by its content (the shipped icon is JPEG data named .png). A null image,
    // with the warning line on standard error, when it cannot be decoded.
    static QImage decodeIcon(const QByteArray &data);
    // The tooltip for a battery reading, in the language's current texts.
    static QString batteryToolTip(const LanguageService &language, const BatteryReading &reading);

    // The texts of the battery follow this language from now on.
    void setLanguage(LanguageService *language);

    // Shows the icon, decoding it the first time (a warning line on standard error when it cannot
    // be decoded).
    void show();
    bool isAvailable() const;
    QString quitLabel() const;
    QSystemTrayIcon *icon() const { return m_icon.get(); }
    // The entry that "Start at login" writes; by default for this program's own path.
    void setAutostart(const Autostart &autostart);
    const Autostart &autostart() const { return m_autostart; }

public slots:
    void updateTrayLanguage(const QString &lang);
    void bringBackWindow();
    void popUpMenu();
    void showBattery(const kv20::BatteryReading &reading);
    // Tells the user through the desktop's notifications that the mouse runs low.
    void notifyLowBattery(int level);

signals:
    void quitRequested();
    // A low-battery notice was handed to the desktop, with its title and text.
    void lowBatteryNotified(const QString &title, const QString &text);
    // "Start at login" could not be changed; the item shows what is in place.
    void autostartFailed(const QString &reason);

private:
    void installMenu(const QString &label);
    void retranslate();
    void retranslateBattery();
    void showAutostart();
    void changeAutostart(bool enabled);

    QPointer<QWidget> m_window;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    bool m_iconDecoded = false;
    std::unique_ptr<QMenu> m_menu;
    QPointer<LanguageService> m_language;
    std::optional<BatteryReading> m_battery; // none until the watch first tells
    Autostart m_autostart;
};

} // namespace kv20
