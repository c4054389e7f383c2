// The detail page against a mouse that changes by itself, answers late, takes nothing or goes away:
// what the mouse holds wins over what a page last copied, a change is called done only once the
// mouse holds it, and leaving the page in the middle of a flow is an ordinary event.
#include "context/DeviceContext.h"
#include "device/Wire.h"
#include "protocol/MacroImage.h"
#include "support/Await.h"
#include "ui/PageRig.h"
#include "ui/UiEnvironment.h"
#include "ui/common/KeyPayload.h"
#include "ui/common/Router.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/detail/DetailPage.h"
#include "ui/detail/DpiLevel.h"
#include "ui/detail/DpiPage.h"
#include "ui/detail/TabBar.h"
#include "ui/detail/PerformancePage.h"
#include "ui/home/HomePage.h"
#include "ui/keys/Hotspot.h"
#include "ui/keys/KeyAssignmentPage.h"
#include "ui/profiles/ProfilePanel.h"
#include "ui/profiles/ProfileRow.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

using namespace kv20;
using namespace kv20::test;

namespace {

namespace s = wire::settings;
const QString kCable = QStringLiteral("Gaming Mouse KV20");

enum class Fault { None, MuteWrites, FailWrites, Silent };

// The window of the program: a router between the home page and the detail page.
struct Window {
    QWidget host;
    Router router;
    explicit Window(LanguageService *language)
        : router(&host, [language](Router &r, const QString &address) -> QWidget * {
              if (address == QLatin1String("/"))
                  return new HomePage(&r, language);
              return new DetailPage(&r, language, Router::productNameOf(address));
          }) {
        host.resize(1400, 900);
        host.show();
    }
    DetailPage *detail() const { return qobject_cast<DetailPage *>(router.currentPage()); }
};

// A detail page connected to a mouse, as a user reaches it.
struct Opened {
    UiEnvironment env;
    // The pages' store is the program's own: the one the tests read back.
    bool storeSet = (KeyValueStore::setInstancePath(env.dir.filePath(QStringLiteral("store.json"))), true);
    VirtualHidDevice *mouse;
    Window window{&env.language};
    QPointer<DetailPage> page;

    explicit Opened(MouseFirmware::Flavour flavour = MouseFirmware::Flavour::Cable) {
        mouse = env.plug(flavour, flavour == MouseFirmware::Flavour::Dongle ? wire::linkStatus::kReceiverLinked : -1);
        window.router.navigate(QStringLiteral("/"));
        window.router.navigate(
            Router::detailAddress(flavour == MouseFirmware::Flavour::Cable ? kCable : QStringLiteral("USB DONGLE")));
        page = window.detail();
    }
    bool connected() const {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            if (page && page->state() == DetailPage::State::Connected && context()->mouseConfigInfo() &&
                !context()->mouseKeys().isEmpty())
                return true;
            QTest::qWait(5);
        }
        return false;
    }
    DeviceContext *context() const { return page->context(); }
    DpiPage *dpi() const { return page->findChild<DpiPage *>(); }
    PerformancePage *performance() const { return page->findChild<PerformancePage *>(); }
    KeyAssignmentPage *keys() const { return page->findChild<KeyAssignmentPage *>(); }
    MouseFirmware &fw() const { return *mouse->firmware(); }
    void fault(Fault f) const {
        mouse->muteWrites = f == Fault::MuteWrites;
        mouse->failChangingWrites = f == Fault::FailWrites;
        mouse->silent = f == Fault::Silent;
    }
    // Every command queued so far has been answered (or timed out), and what followed ran.
    void settle() const {
        if (page && context()->connectedMouse())
            await(context()->connectedMouse()->getVersionInfo());
        QTest::qWait(20);
        if (page && context()->connectedMouse())
            await(context()->connectedMouse()->getVersionInfo());
        QCoreApplication::processEvents();
    }
    QStringList toastTitles() {
        QStringList titles;
        for (const Toast *t : Toast::visibleToasts(&window.host))
            titles << t->title() + (t->description().isEmpty() ? QString() : QStringLiteral(" / ") + t->description());
        return titles;
    }
    std::optional<Profile> storedSelected() { return storedSelectedProfile(env, *context()); }
};

QRadioButton *radioLabelled(const QList<QRadioButton *> &buttons, const QString &text) {
    for (QRadioButton *b : buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

void dropOn(KeyAssignmentPage *page, int position, const KeyAssignment &function) {
    const std::unique_ptr<QMimeData> data(KeyPayload::toMimeData(function));
    Hotspot *h = page->hotspot(position);
    QVERIFY(h);
    emit h->dropped(position, data.get());
}

const KeyAssignment kVolumeUp{QStringLiteral("volumeUp"), KeyAction{48, 233, 0, 0}};

} // namespace

Q_DECLARE_METATYPE(Fault)

class DeviceTruthTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    // What the user changed on the mouse itself (its DPI button, its polling rate, its lighting)
    // is kept by every later write of a page, which copies the whole record.
    void mouseChangesSurviveLaterWrites_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("write");
        for (const char *change : {"dpi button", "polling rate", "lighting"})
            for (const char *write : {"wheel direction", "dpi level value", "switch away and back"})
                QTest::newRow(qPrintable(QStringLiteral("%1, then %2").arg(change, write))) << change << write;
    }
    void mouseChangesSurviveLaterWrites() {
        QFETCH(QString, change);
        QFETCH(QString, write);
        Opened o(MouseFirmware::Flavour::Dongle);
        QVERIFY(o.connected());
        DeviceContext *c = o.context();
        QVERIFY(c->profile()->createProfile(QStringLiteral("second"), c->profileIndex()));

        const int dpiByte = o.fw().settingByte(s::kDpiIndex);
        QByteArray notification;
        if (change == QLatin1String("dpi button"))
            notification = o.fw().pressDpiButton();
        else if (change == QLatin1String("polling rate"))
            notification = o.fw().changeReportRate(o.fw().settingByte(s::kReportRate) == 1 ? 2 : 0);
        else
            notification = o.fw().changeLight(5);
        const auto held = o.fw().settings;
        QVERIFY(dpiByte != o.fw().settingByte(s::kDpiIndex) || change != QLatin1String("dpi button"));
        o.mouse->emitReport(notification);
        QTRY_VERIFY(c->mouseConfigInfo()->dpi_index == o.fw().settingByte(s::kDpiIndex) - 1 &&
                    c->mouseConfigInfo()->report_rate == o.fw().settingByte(s::kReportRate) - 1 &&
                    c->mouseConfigInfo()->light_mode == o.fw().settingByte(s::kLightMode));
        // The selected profile follows as after a synchronisation.
        QVERIFY(o.storedSelected()->defaultConfig == *c->mouseConfigInfo());

        if (write == QLatin1String("wheel direction")) {
            QRadioButton *reverse = o.performance()->directionButtons().at(1);
            QTest::mouseClick(reverse, Qt::LeftButton);
        } else if (write == QLatin1String("dpi level value")) {
            o.dpi()->commit(o.dpi()->editValue() + 100);
        } else {
            ProfilePanel *panel = o.page->profilePanel();
            await(panel->switchTo(1));
            QCOMPARE(c->profileIndex(), 1);
            await(panel->switchTo(0));
            QCOMPARE(c->profileIndex(), 0);
        }
        o.settle();
        QVERIFY(o.toastTitles().isEmpty());
        QCOMPARE(o.fw().settingByte(s::kDpiIndex), int(held[s::kDpiIndex - s::kLightMode]));
        QCOMPARE(o.fw().settingByte(s::kReportRate), int(held[s::kReportRate - s::kLightMode]));
        QCOMPARE(o.fw().settingByte(s::kLightMode), int(held[s::kLightMode - s::kLightMode]));
        QCOMPARE(o.dpi()->current(), o.fw().settingByte(s::kDpiIndex) - 1);
    }

    // After a profile switch the DPI page still follows the mouse's button, also when the level it
    // steps to is the one the page showed before the switch.
    void dpiButtonFollowedAfterSwitch() {
        Opened o;
        QVERIFY(o.connected());
        DeviceContext *c = o.context();
        QCOMPARE(c->mouseDpi(), 2);
        MouseConfig other = *c->mouseConfigInfo();
        other.dpi_index = 1;
        Profile second = c->profile()->profiles().at(c->profileIndex());
        second.name = QStringLiteral("second");
        second.active = false;
        second.defaultConfig = other;
        ProfileList list = c->profile()->profiles();
        list.append(second);
        QVERIFY(c->profile()->setProfiles(list));

        QVERIFY(await(c->switchProfile(1)).ok());
        QCOMPARE(o.fw().settingByte(s::kDpiIndex), 2);
        QCOMPARE(o.dpi()->current(), 1);
        o.mouse->emitReport(o.fw().pressDpiButton());
        QTRY_COMPARE(o.dpi()->current(), 2);
        QCOMPARE(c->mouseConfigInfo()->dpi_index, std::optional<int>(2));
    }

    // A change the mouse does not take is told in the UI language, and the page, the context and
    // the selected profile return to what the mouse holds; the mouse itself is left as it was.
    void refusedChangeIsToldAndUndone_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<Fault>("fault");
        for (const char *change : {"dpi level", "dpi value", "polling rate", "wheel direction", "key drop"})
            for (const auto &[name, fault] :
                 {std::pair{"mute-writes", Fault::MuteWrites}, std::pair{"fail-writes", Fault::FailWrites},
                  std::pair{"silent", Fault::Silent}})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(change, name))) << change << fault;
    }
    void refusedChangeIsToldAndUndone() {
        QFETCH(QString, change);
        QFETCH(Fault, fault);
        Opened o(MouseFirmware::Flavour::Dongle);
        QVERIFY(o.connected());
        DeviceContext *c = o.context();
        const MouseConfig before = *c->mouseConfigInfo();
        const QList<MouseKey> keysBefore = c->mouseKeys();
        const auto settingsBefore = o.fw().settings;
        const auto slotsBefore = o.fw().keySlots;
        o.fault(fault);

        if (change == QLatin1String("dpi level")) {
            o.page->tabBar()->setCurrentIndex(1); // the levels are clicked where a person sees them
            QTest::mouseClick(o.dpi()->shownLevels().at(4)->radio(), Qt::LeftButton);
            QCOMPARE(o.dpi()->current(), 4);
        } else if (change == QLatin1String("dpi value")) {
            o.dpi()->commit(5000);
            QCOMPARE(o.dpi()->editValue(), 5000);
        } else if (change == QLatin1String("polling rate")) {
            QTest::mouseClick(radioLabelled(o.performance()->rateButtons(), QStringLiteral("125")), Qt::LeftButton);
        } else if (change == QLatin1String("wheel direction")) {
            QTest::mouseClick(o.performance()->directionButtons().at(1), Qt::LeftButton);
        } else {
            dropOn(o.keys(), 4, kVolumeUp);
        }
        const QString notTaken = QStringLiteral("The mouse did not take the change");
        QTRY_VERIFY_WITH_TIMEOUT(o.toastTitles().contains(notTaken), 3000);
        QCOMPARE(o.toastTitles().size(), 1); // no "Have set" beside it
        o.mouse->silent = false;
        o.settle();

        QVERIFY(o.fw().settings == settingsBefore);
        QVERIFY(o.fw().keySlots == slotsBefore);
        QVERIFY(*c->mouseConfigInfo() == before);
        QCOMPARE(actionsOf(c->mouseKeys()), actionsOf(keysBefore));
        QVERIFY(o.storedSelected()->defaultConfig == before);
        QCOMPARE(actionsOf(o.storedSelected()->mouseKeys), actionsOf(keysBefore));
        // The controls show the mouse's values again.
        QCOMPARE(o.dpi()->current(), *before.dpi_index);
        QCOMPARE(o.dpi()->levelValues().at(o.dpi()->current()), *before.dpi3_value);
        const QRadioButton *rate = radioLabelled(o.performance()->rateButtons(), QStringLiteral("500"));
        QVERIFY(rate && rate->isChecked() == (*before.report_rate == 2));
        QCOMPARE(o.performance()->directionButtons().at(0)->isChecked(), *before.scroll_flag == 0);
        QCOMPARE(o.keys()->hotspot(4)->text(), QStringLiteral("Forward"));
    }

    // "Have set" is said once the mouse holds the button's new function.
    void takenKeyIsConfirmed() {
        Opened o;
        QVERIFY(o.connected());
        dropOn(o.keys(), 4, kVolumeUp);
        QTRY_COMPARE(o.toastTitles(), QStringList{QStringLiteral("Have set：Volume +")});
        QCOMPARE(int(o.fw().keySlots[4 * 4]), 48);
        QCOMPARE(int(o.fw().keySlots[4 * 4 + 1]), 233);
    }

    // A profile switch the mouse did not take is told, and the profile it stays on is the active
    // one again, in the panel, the store and every page.
    void refusedSwitchKeepsTheMousesProfile_data() {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("mute-writes") << Fault::MuteWrites;
        QTest::newRow("fail-writes") << Fault::FailWrites;
        QTest::newRow("silent") << Fault::Silent;
    }
    void refusedSwitchKeepsTheMousesProfile() {
        QFETCH(Fault, fault);
        Opened o(MouseFirmware::Flavour::Dongle);
        QVERIFY(o.connected());
        DeviceContext *c = o.context();
        const MouseConfig before = *c->mouseConfigInfo();
        const QList<MouseKey> keysBefore = c->mouseKeys();
        Profile other = c->profile()->profiles().at(0);
        other.name = QStringLiteral("gaming");
        other.active = false;
        other.defaultConfig.report_rate = 0;
        other.defaultConfig.dpi_index = 0;
        other.mouseKeys[4].action = kVolumeUp.action;
        other.mouseKeys[4].keyName = kVolumeUp.keyName;
        ProfileList list = c->profile()->profiles();
        list.append(other);
        QVERIFY(c->profile()->setProfiles(list));
        QTRY_COMPARE(o.page->profilePanel()->findChildren<ProfileRow *>().size(), 2);
        o.fault(fault);

        o.page->profilePanel()->switchTo(1);
        QTRY_VERIFY_WITH_TIMEOUT(o.toastTitles().contains(QStringLiteral("The mouse did not take the profile")), 5000);
        QTRY_VERIFY(!o.page->profilePanel()->isSwitching());
        QCOMPARE(c->profileIndex(), 0);
        QCOMPARE(c->profile()->activePosition(), 0);
        QVERIFY(*c->mouseConfigInfo() == before);
        QCOMPARE(actionsOf(c->mouseKeys()), actionsOf(keysBefore));
        QCOMPARE(o.dpi()->current(), *before.dpi_index);
        const auto stored = profileListFromJsonText(storedProfilesText(o.env, *c));
        QVERIFY(stored && stored->size() == 2);
        QVERIFY(stored->at(0).active && !stored->at(1).active);
        QVERIFY(stored->at(0).defaultConfig == before);
        QVERIFY(stored->at(1).defaultConfig == other.defaultConfig); // the chosen one is left as it was
        o.mouse->silent = false;
        o.settle();
        QCOMPARE(o.fw().settingByte(s::kReportRate), *before.report_rate + 1);
    }

    // Leaving the device page while a flow waits for a slow mouse neither crashes nor leaves the
    // queue stuck: what was already queued reaches the mouse, and a macro upload in progress ends
    // with its commit, so the mouse never holds half an image.
    void leavingMidFlow_data() {
        QTest::addColumn<QString>("flow");
        QTest::newRow("macro upload") << "macro upload";
        QTest::newRow("profile switch") << "profile switch";
        QTest::newRow("factory reset") << "factory reset";
        QTest::newRow("key write") << "key write";
        QTest::newRow("connect") << "connect";
    }
    void leavingMidFlow() {
        QFETCH(QString, flow);
        Opened o;
        QVERIFY(o.connected());
        DeviceContext *c = o.context();
        MacroList macros;
        for (int m = 0; m < 4; ++m) {
            Macro one{QStringLiteral("m%1").arg(m), 0, {}};
            for (int e = 0; e < 60; ++e)
                one.actions << MacroAction{QString(),
                                           1,
                                           QJsonValue(QStringLiteral("KeyQ")),
                                           e % 2 ? QStringLiteral("keyup") : QStringLiteral("keydown"),
                                           {}};
            macros << one;
        }
        c->macro()->setMacroList([&](const MacroList &) { return macros; });
        QVERIFY(c->profile()->createProfile(QStringLiteral("second"), c->profileIndex()));
        o.mouse->latencyMs = 60;
        const int commitsBefore = o.fw().macroCommits;
        const QString address = c->connectedMouse()->api.address();

        QCoro::Task<Status> running = [&]() -> QCoro::Task<Status> {
            if (flow == QLatin1String("macro upload"))
                return c->deleteMacro(0);
            if (flow == QLatin1String("profile switch"))
                return c->switchProfile(1);
            if (flow == QLatin1String("factory reset"))
                return c->restoreFactorySettings(c->connectedMouse());
            if (flow == QLatin1String("key write"))
                return std::get<QCoro::Task<Status>>(c->assignKey(4, kVolumeUp));
            return [](DeviceContext *context) -> QCoro::Task<Status> {
                const auto connected = co_await context->connectMouse(kVendorInterface, QString());
                if (!connected.ok())
                    co_return connected.failure();
                co_return connected.value() ? success() : Status(Failure{QStringLiteral("not connected")});
            }(c);
        }();
        QTest::qWait(30); // the first answers are on their way
        QVERIFY(!running.isReady());

        o.window.router.back();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!o.page);
        const Status ended = await(std::move(running));
        QVERIFY(!ended.ok()); // told that it could not finish here
        // The queue drains and the mouse answers the next user of it.
        o.mouse->latencyMs = 0;
        QTRY_VERIFY_WITH_TIMEOUT(CommandChannel(address).commandQueueWrapper().commandQueue.empty(), 30000);
        auto api = std::make_unique<MouseApi>(CommandChannel(address));
        QCOMPARE(await(api->getVersionInfo()).version, QStringLiteral("1.0.2"));
        if (flow == QLatin1String("macro upload")) {
            QCOMPARE(o.fw().macroCommits, commitsBefore + 1);
            const QByteArray image = MacroImage::encode(macros.mid(1)).value();
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(o.fw().macroMemory.data()), image.size()), image);
        }
    }

private:
    static QList<KeyAction> actionsOf(const QList<MouseKey> &keys) {
        QList<KeyAction> list;
        for (const MouseKey &k : keys)
            list << k.action;
        return list;
    }
};

QTEST_MAIN(DeviceTruthTest)
#include "test_devicetruth.moc"
