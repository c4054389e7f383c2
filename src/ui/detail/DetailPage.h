#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace kv20 {

class DeviceContext;
class HotPlugSubscription;
class LanguageService;
class ProfilePanel;
class Router;
class StatusArea;
class TabBar;

// The frame of one device's settings: header with the way back, the device panel, the four tabs
// with the status area. Connects on entry and returns home when a device is unplugged.
//
// The way back is the header's button, Alt+Left and the mouse's Back button anywhere on the page.
// Esc never leaves the page: it closes the innermost thing that is open (a popover or menu, the
// key page's selection) or cancels the edit in progress, and does nothing beyond that.
class DetailPage : public QWidget {
    Q_OBJECT
    // Read by the router, which announces the context of the page on show.
    Q_PROPERTY(kv20::DeviceContext *deviceContext READ context CONSTANT)
    Q_MOC_INCLUDE("context/DeviceContext.h")
public:
    enum class State { Loading, NotConnected, Connected };

    DetailPage(Router *router, LanguageService *language, const QString &productName, QWidget *parent = nullptr);
    ~DetailPage() override;

    State state() const { return m_state; }
    QString productName() const { return m_productName; }
    DeviceContext *context() const { return m_context.get(); }
    TabBar *tabBar() const { return m_tabs; }
    ProfilePanel *profilePanel() const { return m_profilePanel; }
    StatusArea *statusArea() const { return m_status; }
    QWidget *tabPage(int index) const;
    QString displayName() const;

    QCoro::Task<> connectOnEntry();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildFrame();
    QWidget *buildHeader();
    QWidget *buildDevicePanel(QWidget *parent);
    QWidget *buildMainArea(QWidget *parent);
    void setState(State state);
    void goBack();
    void retranslate();
    void showDisplayName();

    QPointer<Router> m_router;
    LanguageService *m_language;
    QString m_productName;
    std::unique_ptr<DeviceContext> m_context;
    State m_state = State::Loading;
    bool m_connecting = false;
    QLabel *m_loading;
    QWidget *m_frame;
    QPushButton *m_title;
    QLabel *m_displayName;
    QLabel *m_onlineDot = nullptr;
    QWidget *m_devicePanel = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_mainArea = nullptr;
    ProfilePanel *m_profilePanel;
    TabBar *m_tabs;
    StatusArea *m_status;
    void fitStatus();
    void showPage(int index);
    QStackedWidget *m_pages;
    HotPlugSubscription *m_hotPlug;
};

} // namespace kv20
