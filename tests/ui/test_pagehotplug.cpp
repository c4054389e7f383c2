// Pages hear hot-plug only while they are shown: the router's replacing a page lets go of the
// page's hold before the next page takes its own, so the next page hears every event and the
// replaced one, which is deleted only later, none.
#include "context/HotPlugSubscription.h"
#include "ui/UiEnvironment.h"
#include "ui/common/Router.h"
#include "ui/detail/DetailPage.h"
#include "ui/home/HomePage.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTest>

using namespace kv20;
using namespace kv20::test;

namespace {

const QString kCable = QStringLiteral("Gaming Mouse KV20");

struct Window {
    QWidget host;
    Router router;
    explicit Window(LanguageService *language)
        : router(&host, [language](Router &r, const QString &address) -> QWidget * {
              if (address == QLatin1String("/"))
                  return new HomePage(&r, language);
              return new DetailPage(&r, language, Router::productNameOf(address));
          }) {}
};

HotPlugSubscription *holdOf(QWidget *page) {
    return page ? page->findChild<HotPlugSubscription *>() : nullptr;
}

} // namespace

class TestPageHotPlug : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false")); }

    void replacedPageLetsGo_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("home, then detail") << "/" << Router::detailAddress(kCable);
        QTest::newRow("detail, then home") << Router::detailAddress(kCable) << "/";
        QTest::newRow("detail, then detail") << Router::detailAddress(kCable) << Router::detailAddress(kCable);
    }
    void replacedPageLetsGo() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        Window window(&env.language);
        window.router.navigate(from);
        QPointer<QWidget> replaced = window.router.currentPage();
        QPointer<HotPlugSubscription> replacedHold = holdOf(replaced);
        QVERIFY(replacedHold && replacedHold->isActive());

        window.router.navigate(to);
        QVERIFY(replaced); // still there until the event loop deletes it
        QVERIFY(!replacedHold->isActive());
        HotPlugSubscription *hold = holdOf(window.router.currentPage());
        QVERIFY(hold && hold->isActive());
        QVERIFY(HidMonitor::shouldMonitor());
    }

    // The detail page leads back when its mouse goes; one that was replaced must not lead back too.
    void replacedDetailPageLeadsNowhere_data() {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QStringList>("history"); // after the unplug
        const QString detail = Router::detailAddress(kCable);
        QTest::newRow("replaced by home") << "/" << QStringList{"/", detail, "/"};
        QTest::newRow("replaced by a new detail page") << detail << QStringList{"/", detail};
    }
    void replacedDetailPageLeadsNowhere() {
        QFETCH(QString, next);
        QFETCH(QStringList, history);
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        Window window(&env.language);
        window.router.navigate(QStringLiteral("/"));
        window.router.navigate(Router::detailAddress(kCable));
        QPointer<QWidget> replaced = window.router.currentPage();
        window.router.navigate(next);

        env.hid.unplug(mouse);
        QVERIFY(replaced); // the unplug came before the replaced page was deleted
        QCOMPARE(window.router.history(), history);
    }
};

QTEST_MAIN(TestPageHotPlug)
#include "test_pagehotplug.moc"
