#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kv20 {

class DeviceContext;

// The window's page addresses: "/" (home) and "/detail/?productName=<URL-encoded name>", with a
// history for the way back. Each navigation builds a fresh page; the old one is discarded.
// A page that works on a device context publishes it as its `deviceContext` property; the router
// announces it, so that whoever follows the mouse of the page on show needs no page types.
class Router : public QObject {
    Q_OBJECT
    // currentContextChanged carries the context to queued receivers and signal spies too.
    Q_MOC_INCLUDE("context/DeviceContext.h")
public:
    using Factory = std::function<QWidget *(Router &router, const QString &address)>;

    Router(QWidget *host, Factory factory, QObject *parent = nullptr);

    void navigate(const QString &address);
    // One step back in the history; stays when there is nowhere to go.
    void back();
    QString currentAddress() const { return m_history.isEmpty() ? QString() : m_history.last(); }
    QWidget *currentPage() const { return m_page; }
    // The device context of the page on show; none while it has none.
    DeviceContext *currentContext() const;
    QStringList history() const { return m_history; }

    static QString detailAddress(const QString &productName);
    // The productName query parameter of an address, URL-decoded; empty when missing.
    static QString productNameOf(const QString &address);

signals:
    // The current page is about to be replaced. The next page is built before this one is
    // deleted, so a page lets go of what it holds process-wide (the HID monitor) here.
    void leaving(QWidget *page);
    void pageChanged(QWidget *page, const QString &address);
    // Follows every pageChanged: the new page's device context, or none.
    void currentContextChanged(kv20::DeviceContext *context);

private:
    void show(const QString &address);

    QWidget *m_host;
    QVBoxLayout *m_layout;
    Factory m_factory;
    QPointer<QWidget> m_page;
    QPointer<DeviceContext> m_context;
    QStringList m_history;
};

} // namespace kv20
