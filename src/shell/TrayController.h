#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace kv20 {

// The tray icon with its one Quit item, and the update_tray_language command that relabels it.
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

    void show();
    bool isAvailable() const;
    QString quitLabel() const;
    QSystemTrayIcon *icon() const { return m_icon.get(); }

public slots:
    void updateTrayLanguage(const QString &lang);
    void bringBackWindow();
    void popUpMenu();

signals:
    void quitRequested();

private:
    void installMenu(const QString &label);

    QPointer<QWidget> m_window;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
};

} // namespace kv20
