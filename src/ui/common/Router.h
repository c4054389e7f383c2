#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kv20 {

// The window's page addresses: "/" (home) and "/detail/?productName=<URL-encoded name>", with a
// history for the way back. Each navigation builds a fresh page; the old one is discarded.
class Router : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(Router &router, const QString &address)>;

    Router(QWidget *host, Factory factory, QObject *parent = nullptr);

    void navigate(const QString &address);
    // One step back in the history; stays when there is nowhere to go.
    void back();
    QString currentAddress() const { return m_history.isEmpty() ? QString() : m_history.last(); }
    QWidget *currentPage() const { return m_page; }
    QStringList history() const { return m_history; }

    static QString detailAddress(const QString &productName);
    // The productName query parameter of an address, URL-decoded; empty when missing.
    static QString productNameOf(const QString &address);

signals:
    // The current page is about to be replaced. The next page is built before this one is
    // deleted, so a page lets go of what it holds process-wide (the HID monitor) here.
    void leaving(QWidget *page);
    void pageChanged(QWidget *page, const QString &address);

private:
    void show(const QString &address);

    QWidget *m_host;
    QVBoxLayout *m_layout;
    Factory m_factory;
    QPointer<QWidget> m_page;
    QStringList m_history;
};

} // namespace kv20
