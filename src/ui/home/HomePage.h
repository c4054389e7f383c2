#pragma once

#include "device/HidRegistry.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLayout;
class QPushButton;
class QMenu;
class QScrollArea;

namespace kv20 {

class DeviceContext;
class FlowLayout;
class HotPlugSubscription;
class LanguageService;
class ParticleField;
class Router;
class Spinner;
class OneShot;
class TimerSource;

// The first page: one card per permitted mouse interface over the particle field, the add-device
// button and the language menu. It connects a device context of its own to learn the link status.
class HomePage : public QWidget {
    Q_OBJECT
    // Read by the router, which announces the context of the page on show.
    Q_PROPERTY(kv20::DeviceContext *deviceContext READ context CONSTANT)
    Q_MOC_INCLUDE("context/DeviceContext.h")
public:
    static constexpr int kDebounceMs = 300;

    // The refresh debounce runs on `timers` (the event loop's clock when none is given).
    HomePage(Router *router, LanguageService *language, QWidget *parent = nullptr, TimerSource *timers = nullptr);
    ~HomePage() override;

    const QList<HidDeviceEntry> &deviceList() const { return m_devices; }
    bool isBusy() const { return m_busy; }
    int refreshCount() const { return m_refreshes; }
    DeviceContext *context() const { return m_context.get(); }
    ParticleField *particleField() const { return m_field; }
    // The product names of the cards shown, in order.
    QStringList cardNames() const;
    // The card rule: whether a device of the list gets a card.
    static bool showsCard(const HidDeviceEntry &device, const QList<HidDeviceEntry> &list, int mouseStatus);

    QCoro::Task<> refresh();
    void debouncedRefresh();
    QCoro::Task<> addDevice();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildContent();
    QLayout *buildHeader();
    QWidget *buildLanguageButton();
    QLayout *buildDeviceArea();
    QLayout *buildAddButtonRow();
    void setBusy(bool busy);
    void rebuildCards();
    void retranslate();
    void rebuildLanguageMenu();
    void maybeAutoConnect();
    // Ends the hot-plug subscription and the pending refresh; the page is going.
    void leave();

    QPointer<Router> m_router;
    LanguageService *m_language;
    std::unique_ptr<DeviceContext> m_context;
    ParticleField *m_field;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QPushButton *m_languageButton;
    QMenu *m_languageMenu;
    QPushButton *m_addButton;
    QWidget *m_busyBox;
    Spinner *m_spinner;
    QLabel *m_busyLabel;
    QWidget *m_cardArea;
    FlowLayout *m_cards;
    QList<HidDeviceEntry> m_devices;
    std::unique_ptr<OneShot> m_debounce;
    bool m_busy = false;
    bool m_addHadFocus = false;
    bool m_connecting = false;
    bool m_left = false;
    int m_refreshes = 0;
    HotPlugSubscription *m_hotPlug;
};

} // namespace kv20
