/*
 * Shows one page at a time inside a host widget and remembers the addresses visited, the last
 * being the current one. Going forward appends an address, and going back drops the last. Both
 * then pass through show(), which retires the old page, has the factory build the next and
 * announces it with its device context.
 */
#include "ui/common/Router.h"

#include "common/MemoryRelease.h"
#include "context/DeviceContext.h"

#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace kv20 {

Router::Router(QWidget *host, Factory factory, QObject *parent)
    : QObject(parent), m_host(host), m_layout(new QVBoxLayout(host)), m_factory(std::move(factory)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

QString Router::detailAddress(const QString &productName) {
    // As a URI component: everything but letters, digits and - _ . ! ~ * ' ( ) is percent-encoded.
    return QStringLiteral("/detail/?productName=") +
           QString::fromLatin1(QUrl::toPercentEncoding(productName, QByteArrayLiteral("!~*'()")));
}

QString Router::productNameOf(const QString &address) {
    const qsizetype q = address.indexOf(QLatin1Char('?'));
    if (q < 0)
        return {};
    // The pairs are split before decoding, so an encoded & stays inside the name:
    // productName=A%26B gives A&B.
    for (const QString &pair : address.mid(q + 1).split(QLatin1Char('&'))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq > 0 && pair.left(eq) == QLatin1String("productName"))
            return QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8());
    }
    return {};
}

void Router::navigate(const QString &address) {
    m_history.append(address);
    show(address);
}

void Router::back() {
    if (m_history.size() < 2)
        return;
    m_history.removeLast();
    show(m_history.last());
}

void Router::show(const QString &address) {
    if (m_page) {
        emit leaving(m_page);
        m_layout->removeWidget(m_page);
        m_page->hide();
        // The page may be the caller (a click or a hot-plug handler of its own).
        releaseMemoryAfter(m_page);
        m_page->deleteLater();
    }
    m_page = m_factory(*this, address);
    if (m_page) {
        m_layout->addWidget(m_page);
        m_page->show();
    }
    // Page and context are both set before the signals, so a slot that asks currentPage() or
    // currentContext() gets the new ones.
    m_context = m_page ? m_page->property("deviceContext").value<DeviceContext *>() : nullptr;
    emit pageChanged(m_page, address);
    emit currentContextChanged(m_context);
}

DeviceContext *Router::currentContext() const {
    return m_context.data();
}

} // namespace kv20
