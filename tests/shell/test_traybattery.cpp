// The mouse's battery in the tray, driven by the virtual mouse's own battery notifications through
// the window's device contexts: the tooltip, the low-battery notice and its re-arming, the pages
// the battery is heard through, and an unplugged or replugged mouse.
#include "context/DeviceContext.h"
#include "shell/BatteryWatch.h"
#include "shell/Shell.h"
#include "shell/TrayController.h"
#include "storage/KeyValueStore.h"
#include "ui/UiEnvironment.h"
#include "ui/common/Router.h"
#include "ui/detail/DetailPage.h"
#include "ui/home/HomePage.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace kv20;
using namespace kv20::test;

namespace {

const QString kProduct = QStringLiteral("Gaming Mouse KV20");

// The window with one virtual mouse plugged in before it starts, as a user starts it.
struct Rig {
    explicit Rig(std::optional<MouseFirmware::Flavour> flavour, int startLevel = 85) {
        if (flavour) {
            auto firmware = std::make_shared<MouseFirmware>(*flavour);
            firmware->battery = startLevel;
            mouse = env.hid.plugMouse(std::move(firmware));
        }
        shell = std::make_unique<Shell>(&env.language, nullptr);
        notices = std::make_unique<QSignalSpy>(shell->tray(), &TrayController::lowBatteryNotified);
    }
    ~Rig() {
        shell.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString toolTip() const { return shell->tray()->icon()->toolTip(); }
    bool reads(const BatteryReading &expected) {
        if (QTest::qWaitFor([&] { return shell->batteryWatch()->reading() == expected; }, 5000))
            return true;
        const BatteryReading r = shell->batteryWatch()->reading();
        qWarning("the tray reads connected %d, level %d, charging %d", r.connected, r.level, r.charging);
        return false;
    }
    // The tray reads the mouse's level, and the context it hears through has finished connecting:
    // only then does that context listen for the mouse's notifications.
    bool settled(const BatteryReading &expected) {
        return reads(expected) && QTest::qWaitFor(
                                      [&] {
                                          DeviceContext *source = shell->batteryWatch()->source();
                                          return source && source->mouseConfigInfo().has_value();
                                      },
                                      5000);
    }
    // The mouse tells a new level and charge flag; true once the tray has taken them (on the
    // cable the mouse charges whatever its flag says).
    bool tell(int level, bool charging, bool onCable = false) {
        mouse->emitReport(mouse->firmware()->changeBattery(level, charging));
        return reads({true, level, charging || onCable});
    }
    QStringList noticeTexts() const {
        QStringList texts;
        for (const QList<QVariant> &notice : *notices)
            texts << notice.at(1).toString();
        return texts;
    }

    UiEnvironment env;
    VirtualHidDevice *mouse = nullptr;
    std::unique_ptr<Shell> shell;
    std::unique_ptr<QSignalSpy> notices;
};

QString englishNotice(int level) {
    return QStringLiteral("Battery at %1 %. Connect the cable to charge.").arg(level);
}

} // namespace

class TestTrayBattery : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        KeyValueStore::setInstancePath(m_dir.filePath(QStringLiteral("store.json")));
    }

    // Steps are the levels the mouse tells in turn, "c" marking those told while charging.
    void lowBatteryNotice_data() {
        QTest::addColumn<int>("startLevel");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<int>>("noticeLevels");
        QTest::newRow("below 15, then above 20 and below 15 again") << 85 << "16 14 13 21 14" << QList<int>{14, 14};
        QTest::newRow("20 does not re-arm") << 85 << "14 20 13" << QList<int>{14};
        QTest::newRow("15 is not low") << 85 << "15" << QList<int>{};
        QTest::newRow("charging at 10") << 85 << "10c" << QList<int>{};
        QTest::newRow("falling while charging") << 85 << "30c 12c 10c" << QList<int>{};
        // One notification carries both the new level and the charge flag.
        QTest::newRow("cable plugged in as the level is told") << 85 << "30 10c" << QList<int>{};
        QTest::newRow("cable pulled at a low level") << 85 << "10c 10" << QList<int>{10};
        QTest::newRow("already low when the window starts") << 12 << "11" << QList<int>{12};
    }
    void lowBatteryNotice() {
        QFETCH(int, startLevel);
        QFETCH(QString, steps);
        QFETCH(QList<int>, noticeLevels);
        Rig rig(MouseFirmware::Flavour::Dongle, startLevel);
        QVERIFY(rig.settled({true, startLevel, false}));
        // Left in the tray, as the battery mostly runs down.
        rig.shell->window()->hide();
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const bool charging = step.endsWith(QLatin1Char('c'));
            QVERIFY2(rig.tell(step.chopped(charging ? 1 : 0).toInt(), charging), qPrintable(step));
        }
        QStringList expected;
        for (int level : noticeLevels)
            expected << englishNotice(level);
        QCOMPARE(rig.noticeTexts(), expected);
    }

    void toolTip_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("cable");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("charging");
        QTest::addColumn<bool>("unplug");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English, not charging") << "en_US" << false << 64 << false << false << kProduct + " — 64 %";
        QTest::newRow("English, charging") << "en_US" << false << 40 << true << false << kProduct + " — 40 %, charging";
        QTest::newRow("English, on its cable")
            << "en_US" << true << 90 << false << false << kProduct + " — 90 %, charging";
        QTest::newRow("English, unplugged") << "en_US" << false << 64 << false << true << kProduct + " — not connected";
        QTest::newRow("Russian, not charging") << "ru_RU" << false << 64 << false << false << kProduct + " — 64 %";
        QTest::newRow("Russian, charging")
            << "ru_RU" << false << 40 << true << false << kProduct + " — 40 %, заряжается";
        QTest::newRow("Russian, unplugged") << "ru_RU" << false << 64 << false << true << kProduct + " — не подключена";
        QTest::newRow("Chinese, charging") << "zh_CN" << false << 40 << true << false << kProduct + " — 40%，正在充电";
    }
    void toolTip() {
        QFETCH(QString, lang);
        QFETCH(bool, cable);
        QFETCH(int, level);
        QFETCH(bool, charging);
        QFETCH(bool, unplug);
        QFETCH(QString, expected);
        Rig rig(cable ? MouseFirmware::Flavour::Cable : MouseFirmware::Flavour::Dongle);
        QVERIFY(rig.settled({true, 85, cable}));
        QVERIFY(rig.tell(level, charging, cable));
        if (unplug) {
            rig.env.hid.unplug(rig.mouse);
            QVERIFY(rig.reads({}));
        }
        // The language changes after the tooltip was written: the tooltip follows it.
        rig.env.language.changeLanguage(lang);
        QCOMPARE(rig.toolTip(), expected);
    }

    void noticeInTheUiLanguage() {
        Rig rig(MouseFirmware::Flavour::Dongle);
        rig.env.language.changeLanguage(QStringLiteral("ru_RU"));
        QVERIFY(rig.settled({true, 85, false}));
        QVERIFY(rig.tell(12, false));
        QCOMPARE(rig.notices->size(), 1);
        QCOMPARE(rig.notices->first().at(0).toString(), QStringLiteral("Низкий заряд мыши"));
        QCOMPARE(rig.notices->first().at(1).toString(),
                 QStringLiteral("Заряд батареи 12 %. Подключите кабель для зарядки."));
    }

    // Each page connects its own context, which then holds the mouse's notifications: the tray
    // hears the detail page's during a visit, and the new home page's after it.
    void heardThroughThePageOnShow() {
        Rig rig(MouseFirmware::Flavour::Dongle);
        QVERIFY(rig.settled({true, 85, false}));
        Router *router = rig.shell->window()->router();
        router->navigate(Router::detailAddress(QStringLiteral("USB DONGLE")));
        auto *detail = qobject_cast<DetailPage *>(router->currentPage());
        QVERIFY(detail);
        QVERIFY(QTest::qWaitFor([&] { return detail->context()->mouseConfigInfo().has_value(); }, 5000));
        QVERIFY(rig.tell(50, false));
        QCOMPARE(rig.toolTip(), kProduct + " — 50 %");

        router->back();
        auto *home = qobject_cast<HomePage *>(router->currentPage());
        QVERIFY(home);
        QVERIFY(QTest::qWaitFor([&] { return home->context()->mouseConfigInfo().has_value(); }, 5000));
        QVERIFY(rig.tell(45, true));
        QCOMPARE(rig.toolTip(), kProduct + " — 45 %, charging");
    }

    // The home page connects once; after its mouse was unplugged and plugged in again the tray
    // still hears the mouse, and the notice is not repeated for a level it already told.
    void replugOnTheHomePage() {
        Rig rig(MouseFirmware::Flavour::Dongle);
        QVERIFY(rig.settled({true, 85, false}));
        QVERIFY(rig.tell(12, false));
        rig.shell->window()->hide();
        rig.env.hid.unplug(rig.mouse);
        QVERIFY(rig.reads({}));
        QCOMPARE(rig.toolTip(), kProduct + " — not connected");

        auto firmware = std::make_shared<MouseFirmware>(MouseFirmware::Flavour::Dongle);
        firmware->battery = 11;
        rig.mouse = rig.env.hid.plugMouse(std::move(firmware));
        QVERIFY(rig.settled({true, 11, false}));
        QVERIFY(rig.tell(10, false));
        QCOMPARE(rig.toolTip(), kProduct + " — 10 %");
        QCOMPARE(rig.noticeTexts(), QStringList{englishNotice(12)});
    }

    void noMouseAtStart() {
        Rig rig(std::nullopt);
        auto *home = qobject_cast<HomePage *>(rig.shell->window()->router()->currentPage());
        QVERIFY(home);
        QVERIFY(QTest::qWaitFor([&] { return home->refreshCount() > 0 && !home->isBusy(); }, 5000));
        QCOMPARE(rig.toolTip(), kProduct + " — not connected");
    }

    // A receiver whose mouse is out of reach or off has no battery to show.
    void receiverWithoutItsMouse() {
        Rig rig(MouseFirmware::Flavour::Dongle);
        QVERIFY(rig.settled({true, 85, false}));
        rig.mouse->emitReport(rig.mouse->firmware()->changeLinkStatus(0));
        QVERIFY(rig.reads({}));
        QCOMPARE(rig.toolTip(), kProduct + " — not connected");
        rig.mouse->emitReport(rig.mouse->firmware()->changeLinkStatus(wire::linkStatus::kReceiverLinked));
        QVERIFY(rig.reads({true, 85, false}));
    }
};

QTEST_MAIN(TestTrayBattery)
#include "test_traybattery.moc"
