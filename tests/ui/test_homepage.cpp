// The home page against virtual mice: which devices get a card, the debounced refresh, the busy
// state, the automatic connect, hot-plug, the language menu, opening a card, adding a device, and
// the particle field behind it all.
#include "context/DeviceContext.h"
#include "shell/TrayController.h"
#include "support/VirtualMouseFixture.h"
#include "ui/UiEnvironment.h"
#include "ui/common/Accessibility.h"
#include "ui/common/Router.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/home/DeviceCard.h"
#include "ui/home/HomePage.h"
#include "ui/home/ParticleField.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCoroSignal>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace kv20;
using namespace kv20::test;

namespace {

// These are the names the virtual mice report; the tests compare them with card names and with the
// product name in the detail address.
const QString kCable = QStringLiteral("Gaming Mouse KV20");
const QString kDongle = QStringLiteral("USB DONGLE");
// The cable's id is the lower of the two, which autoConnectTakesTheFirstByVendorIdWithoutChooser
// relies on when it lists the receiver first and still expects the cable.
constexpr int kCableVendor = 43172;
constexpr int kDongleVendor = 43173;

// Looks for the dynamic property "role" rather than the text, so the button is still found after a
// language change. The result is null when no button carries that role, and the callers
// dereference it unchecked.
QPushButton *addButton(HomePage &page) {
    for (auto *button : page.findChildren<QPushButton *>())
        if (button->property("role").toString() == QLatin1String("addDevice"))
            return button;
    return nullptr;
}

// Takes the first label found under the "busyBox" widget, shown or hidden, so its text can be read
// while the page is idle too.
QLabel *busyLabel(HomePage &page) {
    auto *box = page.findChild<QWidget *>(QStringLiteral("busyBox"));
    return box ? box->findChild<QLabel *>() : nullptr;
}

// Matches by exact product name. An empty name finds the card of a device that reports none,
// because a null QString equals an empty one.
DeviceCard *card(HomePage &page, const QString &productName) {
    for (auto *c : page.findChildren<DeviceCard *>())
        if (c->productName() == productName)
            return c;
    return nullptr;
}

// Sets nothing but the vendor id, so cardRule judges the rule on vendor ids, the list and the
// mouse status alone.
HidDeviceEntry entry(int vendorId) {
    HidDeviceEntry e;
    e.vendorId = vendorId;
    return e;
}

// Formats a rectangle for failure messages, for example "20,40 120x30" for one at (20, 40) that is
// 120 wide and 30 high.
QString describe(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Pixels of the accent colour "#FF5019" (the radio marks), antialiased edges included.
int accentPixels(const QImage &image, const QRect &area) {
    int count = 0;
    // QRect's bottom() and right() name the last row and column inside the rectangle, hence "<="
    // in both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The pure accent is (255, 80, 25): red above 200, green between 40 and 130, blue
            // below 90. The margins also admit pixels blended slightly with what lies behind them.
            count += c.red() > 200 && c.green() > 40 && c.green() < 130 && c.blue() < 90 ? 1 : 0;
        }
    return count;
}

// The first and last columns, within the inner rows, that hold light text or icon pixels.
std::pair<int, int> lightColumns(const QImage &image) {
    // Both ends start outside the image, so the first light pixel sets them both through min and
    // max.
    int first = image.width(), last = -1;
    // Four rows at the top and four at the bottom are left out, so horizontal border lines there
    // cannot count as text.
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // qGray weighs the channels as (11r + 16g + 5b) / 32. White gives 255 and passes,
            // while the orange accent gives 131 and is not taken for text.
            if (c.alpha() > 200 && qGray(c.rgb()) > 170) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    return {first, last};
}

using Answer = Result<QList<PlatformHidDevice *>>;

// A grant chooser that stays open until the test lets it answer.
class Gate : public QObject {
    Q_OBJECT
signals:
    // Emitting this resumes the coroutine in answerWhenOpened. An emission before that coroutine
    // waits is lost, so the chooser has to be called first.
    void opened();
};

// Runs as far as the co_await when called and hands back an unfinished task. The gate is held by
// plain pointer, so it must outlive the task. The answer it finally gives is a cancel, which
// changes nothing on the page.
QCoro::Task<Answer> answerWhenOpened(Gate *gate) {
    co_await qCoro(gate, &Gate::opened);
    co_return Failure::cancelled(QStringLiteral("the user cancelled"));
}

// A window holding the router's pages, as the main window does.
struct Window {
    // Declared before the router, which receives its address: members are built in this order and
    // destroyed in reverse, so the router goes while the host still exists.
    QWidget host;
    Router router;
    // The factory builds a real home page for "/" and a bare widget for every other address, so
    // opening a card can be tested without the detail page. The page gets the router itself, so
    // its navigation lands in the history the tests read.
    Window(LanguageService *language, TimerSource *timers)
        : router(&host, [language, timers](Router &r, const QString &address) -> QWidget * {
              if (address == QLatin1String("/"))
                  return new HomePage(&r, language, nullptr, timers);
              auto *stub = new QWidget;
              stub->setObjectName(QStringLiteral("detailStub"));
              return stub;
          }) {
        host.resize(1000, 700);
    }
    // Null as soon as another page is current, because the cast fails for the stub.
    HomePage *home() const { return qobject_cast<HomePage *>(router.currentPage()); }
};

} // namespace

// Lets a Failure::Kind travel through QTest::addColumn and QFETCH, as addDevice needs. The macro
// has to stand outside any namespace, which is why it follows the anonymous one.
Q_DECLARE_METATYPE(kv20::Failure::Kind)

class HomePageTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_storeDir;

private slots:
    void initTestCase() {
        // Keeps debug output quiet for the whole run. debugLinesOnlyWhenTurnedOn replaces this
        // rule for a while and sets the same one again when it ends.
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        // The pages' own contexts use the process-wide store: keep it away from the user's.
        KeyValueStore::setInstancePath(m_storeDir.filePath(QStringLiteral("store.json")));
        // The tests that measure the button and count accent pixels in the menu depend on this
        // theme, so it is applied before any page is built.
        theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        // The assistive technology test looks for the open menu among the children of this
        // application root, so the root must be installed before accessibility is first queried.
        accessibility::installApplicationRoot();
    }

    // The rows fix the rule: a receiver gets a card only when the mouse status is 2 and no cable
    // is in the list, while devices of other vendors are shown whatever the status. For {1234,
    // cable, receiver} with status 2 that leaves {1234, cable}.
    void cardRule_data() {
        QTest::addColumn<QList<int>>("vendors");
        QTest::addColumn<int>("mouseStatus");
        QTest::addColumn<QList<int>>("shown");
        const QList<int> none;
        QTest::newRow("cable and receiver: only the cable")
            << QList{kCableVendor, kDongleVendor} << 2 << QList{kCableVendor};
        QTest::newRow("receiver first, then cable") << QList{kDongleVendor, kCableVendor} << 2 << QList{kCableVendor};
        QTest::newRow("receiver alone, linked (2)") << QList{kDongleVendor} << 2 << QList{kDongleVendor};
        QTest::newRow("receiver alone, status 0") << QList{kDongleVendor} << 0 << none;
        QTest::newRow("receiver alone, status 1") << QList{kDongleVendor} << 1 << none;
        QTest::newRow("receiver alone, status 3") << QList{kDongleVendor} << 3 << none;
        QTest::newRow("cable alone, status 0") << QList{kCableVendor} << 0 << QList{kCableVendor};
        QTest::newRow("other maker, status 0") << QList{1234} << 0 << QList{1234};
        QTest::newRow("other maker beside cable and receiver")
            << QList{1234, kCableVendor, kDongleVendor} << 2 << QList{1234, kCableVendor};
        QTest::newRow("other maker beside unlinked receiver") << QList{kDongleVendor, 1234} << 1 << QList{1234};
        // Equal vendor ids are not merged: two linked receivers give two cards.
        QTest::newRow("two receivers, linked")
            << QList{kDongleVendor, kDongleVendor} << 2 << QList{kDongleVendor, kDongleVendor};
    }
    void cardRule() {
        QFETCH(QList<int>, vendors);
        QFETCH(int, mouseStatus);
        QFETCH(QList<int>, shown);
        // The whole list is built before any device is judged, because the answer for a receiver
        // depends on what else is listed, whatever the order.
        QList<HidDeviceEntry> list;
        for (int v : vendors)
            list.append(entry(v));
        // Kept in list order, so the comparison checks the order of the cards as well as the
        // choice.
        QList<int> actual;
        for (const auto &device : list)
            if (HomePage::showsCard(device, list, mouseStatus))
                actual.append(device.vendorId);
        QCOMPARE(actual, shown);
    }

    // The same rule on the page, with the status that the automatic connect reads from the device.
    void cardsOnPage_data() {
        QTest::addColumn<bool>("cable");
        QTest::addColumn<int>("receiverStatus"); // -1: no receiver
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("receiver linked") << false << 2 << QStringList{kDongle};
        QTest::newRow("receiver not linked") << false << 1 << QStringList{};
        QTest::newRow("receiver status 0") << false << 0 << QStringList{};
        QTest::newRow("receiver and cable") << true << 2 << QStringList{kCable};
    }
    void cardsOnPage() {
        QFETCH(bool, cable);
        QFETCH(int, receiverStatus);
        QFETCH(QStringList, cards);
        UiEnvironment env;
        // The receiver is plugged in before the cable, so the cable's card cannot come from being
        // listed first.
        if (receiverStatus >= 0)
            env.plug(MouseFirmware::Flavour::Dongle, receiverStatus);
        if (cable)
            env.plug(MouseFirmware::Flavour::Cable);
        HomePage page(nullptr, &env.language, nullptr, &env.timers);
        // The device status is read after the automatic connect, asynchronously. Counting cards
        // before it has arrived would judge the receiver without its link status.
        QTRY_VERIFY(page.context()->deviceStatus());
        QVERIFY(settle(page, env.timers));
        QCOMPARE(page.cardNames(), cards);
        // The device list is not filtered by the card rule: with cable and receiver plugged in it
        // holds 2 entries although only one card is shown.
        QCOMPARE(page.deviceList().size(), cable && receiverStatus >= 0 ? 2 : 1);
        // Cards name the device; the picture is the product's whatever the device.
        for (const QString &name : cards)
            QVERIFY(card(page, name));
    }

    void debounceGivesOneRefreshAfterTheLastTrigger() {
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        HomePage page(nullptr, &env.language, nullptr, &env.timers);
        QTRY_VERIFY(page.context()->connectedMouse());
        QVERIFY(settle(page, env.timers));
        // Counted after settling, so the refreshes made at start-up do not blur the differences
        // checked below.
        const int before = page.refreshCount();

        // Three triggers 100 ms apart: each one moves the refresh behind itself.
        page.debouncedRefresh();
        env.timers.advance(100);
        page.debouncedRefresh();
        env.timers.advance(100);
        page.debouncedRefresh();
        // On the test's clock the triggers come at 0, 100 and 200 ms, so the refresh is due at 200
        // + kDebounceMs. This stops 1 ms short of it.
        env.timers.advance(HomePage::kDebounceMs - 1);
        // The debounce runs on the test's clock, not on real time. These 20 real milliseconds only
        // let queued events run, so that a refresh begun too early would show in the count.
        QTest::qWait(20);
        QCOMPARE(page.refreshCount(), before);
        env.timers.advance(1);
        // Checked with no wait in between: the count rises when the refresh starts, not when it
        // has finished.
        QCOMPARE(page.refreshCount(), before + 1);
        QVERIFY(settle(page, env.timers));
        // Settling once more shows that the two earlier triggers left no refresh of their own
        // behind.
        QCOMPARE(page.refreshCount(), before + 1);
    }

    void hotPlugRefreshesOnceAfterABurst() {
        UiEnvironment env;
        // Plugged with the default link status, which has to count as linked: the receiver's card
        // is expected below.
        env.plug(MouseFirmware::Flavour::Dongle);
        HomePage page(nullptr, &env.language, nullptr, &env.timers);
        QTRY_VERIFY(page.context()->connectedMouse());
        QVERIFY(settle(page, env.timers));
        QCOMPARE(page.cardNames(), QStringList{kDongle});

        // A burst: the cable plugged in, out and in again, 50 ms apart.
        int before = page.refreshCount();
        // The inner call plugs the cable in and the outer one takes the same device out at once,
        // so both changes come before the event loop runs again.
        env.hid.unplug(env.plug(MouseFirmware::Flavour::Cable));
        // Gives the hot-plug notices real time to reach the page before the clock moves. Otherwise
        // the 50 ms would pass before the page had started its debounce.
        QTest::qWait(20);
        env.timers.advance(50);
        VirtualHidDevice *cable = env.plug(MouseFirmware::Flavour::Cable);
        QTest::qWait(20);
        // The delay counts from the second plugging, not the first, so one millisecond short of it
        // there must still be no refresh, although 50 ms more have gone by since the first change.
        env.timers.advance(HomePage::kDebounceMs - 1);
        QCOMPARE(page.refreshCount(), before);
        env.timers.advance(1);
        QCOMPARE(page.refreshCount(), before + 1);
        QVERIFY(settle(page, env.timers));
        QCOMPARE(page.refreshCount(), before + 1);
        // The cable's arrival hides the receiver's card, although the receiver is still plugged
        // in.
        QCOMPARE(page.cardNames(), QStringList{kCable});

        before = page.refreshCount();
        // Unplugging is debounced as well: the count stays the same until settling runs the clock
        // on, then the receiver gets its card back.
        env.hid.unplug(cable);
        QTest::qWait(20);
        QCOMPARE(page.refreshCount(), before);
        QVERIFY(settle(page, env.timers));
        QCOMPARE(page.refreshCount(), before + 1);
        QCOMPARE(page.cardNames(), QStringList{kDongle});
    }

    void busyWhileTheListIsRead() {
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        HomePage page(nullptr, &env.language, nullptr, &env.timers);
        QTRY_VERIFY(page.context()->connectedMouse());
        QVERIFY(settle(page, env.timers));
        QVERIFY(!page.isBusy());
        // isVisibleTo tells whether the button would show if the page did. The page is never shown
        // in this test, so isVisible would be false in every state.
        QVERIFY(addButton(page)->isVisibleTo(&page));

        // One snapshot of the page's state, taken from inside the listing, the moment at which the
        // page must look busy.
        struct Seen {
            bool busy, buttonShown, spinnerShown;
            QString text;
        };
        QList<Seen> seen;
        // The hook runs while refresh reads the device list. It captures the page and the
        // snapshots by reference, so it must not stay set longer than they live.
        env.hid.onList = [&] {
            seen.append({page.isBusy(), addButton(page)->isVisibleTo(&page),
                         page.findChild<QWidget *>(QStringLiteral("busyBox"))->isVisibleTo(&page),
                         busyLabel(page)->text()});
        };
        await(page.refresh());
        // Removed before the checks, so that no later listing adds to the snapshots.
        env.hid.onList = nullptr;
        // One refresh reads the list exactly once; the checks of seen[0] also need that entry to
        // exist.
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].busy);
        QVERIFY(!seen[0].buttonShown);
        QVERIFY(seen[0].spinnerShown);
        QCOMPARE(seen[0].text, QStringLiteral("Operating..."));
        QVERIFY(!page.isBusy());
        QVERIFY(addButton(page)->isVisibleTo(&page));
    }

    void busyWhileTheChooserIsOpen() {
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        HomePage page(nullptr, &env.language, nullptr, &env.timers);
        QTRY_VERIFY(page.context()->connectedMouse());
        QVERIFY(settle(page, env.timers));
        Gate gate;
        int shown = 0;
        // Replaces the chooser in the process-wide registry. The lambda counts its calls and
        // leaves each one open until the gate is opened.
        HidRegistry::instance().setChooser([&](QList<DeviceFilter>) {
            ++shown;
            return answerWhenOpened(&gate);
        });
        const int refreshes = page.refreshCount();
        // The call runs up to the open chooser before it returns, so the busy state can be checked
        // on the next line without running the event loop.
        auto first = page.addDevice();
        QVERIFY(page.isBusy());
        QVERIFY(!addButton(page)->isVisibleTo(&page));
        // A second click while busy opens no second chooser.
        auto second = page.addDevice();
        QCOMPARE(shown, 1);
        // Only now does the chooser answer, with a cancel. Both tasks are then awaited, so no
        // coroutine is still running on the page when the locals go away.
        emit gate.opened();
        await(std::move(first));
        await(std::move(second));
        QVERIFY(!page.isBusy());
        QVERIFY(addButton(page)->isVisibleTo(&page));
        // A cancelled choice leads to no refresh.
        QCOMPARE(page.refreshCount(), refreshes);
    }

    void autoConnectTakesTheFirstByVendorIdWithoutChooser() {
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Dongle); // listed first
        // Listed second but with the lower vendor id, 43172 against 43173, so a connect that
        // simply took the first entry listed would fail the check below.
        env.plug(MouseFirmware::Flavour::Cable);
        HomePage page(nullptr, &env.language, nullptr, &env.timers);
        QTRY_VERIFY(page.context()->connectedMouse());
        QCOMPARE(page.context()->connectedMouse()->vendorId, kCableVendor);
        QTRY_COMPARE(page.context()->deviceName(), kCable);
        QVERIFY(settle(page, env.timers));
        // Checked again after settling: the debounced refresh must not move the connection to the
        // receiver.
        QCOMPARE(page.context()->connectedMouse()->vendorId, kCableVendor);
        QCOMPARE(env.chooserCalls, 0);
    }

    void noDeviceShowsNoChooserAndNoCard() {
        UiEnvironment env;
        HomePage page(nullptr, &env.language, nullptr, &env.timers);
        QVERIFY(settle(page, env.timers));
        QVERIFY(page.refreshCount() >= 2); // at once and once debounced
        QCOMPARE(env.chooserCalls, 0);
        QVERIFY(page.cardNames().isEmpty());
        QVERIFY(!page.context()->deviceStatus());
        QVERIFY(!page.isBusy());
    }

    void languageMenuRelabelsPageAndTray_data() {
        // The locale is the id stored under "language" and also the object name of the menu entry;
        // the other columns are the texts expected after the change.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("menuText");
        QTest::addColumn<QString>("addText");
        QTest::addColumn<QString>("busyText");
        QTest::addColumn<QString>("quitLabel");
        QTest::newRow("Russian") << "ru_RU"
                                 << "Русский язык"
                                 << "Добавить устройство"
                                 << "Выполняется..."
                                 << "Выйти";
        QTest::newRow("Chinese") << "zh_CN"
                                 << "简体中文"
                                 << "添加新设备"
                                 << "操作中..."
                                 << "退出";
        QTest::newRow("French") << "fr_FR"
                                << "Français"
                                << "Ajouter un périphérique"
                                << "Opération en cours..."
                                << "Quitter";
        QTest::newRow("Spanish") << "es_ES"
                                 << "Español"
                                 << "Añadir dispositivo"
                                 << "Procesando..."
                                 << "Salir";
    }
    void languageMenuRelabelsPageAndTray() {
        QFETCH(QString, locale);
        QFETCH(QString, menuText);
        QFETCH(QString, addText);
        QFETCH(QString, busyText);
        QFETCH(QString, quitLabel);
        UiEnvironment env;
        QWidget window;
        TrayController tray(&window);
        QStringList told;
        // Takes the place of the link to the tray: it notes each language sent and passes it on to
        // a real controller. The reply callback is left unnamed because nothing here calls it.
        env.language.setTrayCommand([&](const QString &lang, std::function<void(const QString &)>) {
            told.append(lang);
            tray.updateTrayLanguage(lang);
        });
        HomePage page(nullptr, &env.language, nullptr, &env.timers);
        auto *button = page.findChild<QPushButton *>(QStringLiteral("languageButton"));
        // With nothing stored, the page starts in English, so every row is a real change of
        // language.
        QCOMPARE(button->text(), QStringLiteral("English"));
        QCOMPARE(addButton(page)->text(), QStringLiteral("Add new device"));

        auto *menu = page.findChild<QMenu *>(QStringLiteral("languageMenu"));
        // Emitting the signal by hand fills the menu without opening it, so no popup loop has to
        // be handled in this test.
        emit menu->aboutToShow();
        QStringList choices;
        for (QAction *a : menu->actions())
            choices << a->text();
        QCOMPARE(choices, (QStringList{"English", "Español", "Français", "Русский язык", "简体中文"}));
        // The entries are children of the menu named by locale, so the choice does not depend on
        // their order or their text.
        QAction *choice = menu->findChild<QAction *>(locale);
        QVERIFY(choice);
        choice->trigger();

        QCOMPARE(button->text(), menuText);
        QCOMPARE(addButton(page)->text(), addText);
        QCOMPARE(busyLabel(page)->text(), busyText);
        // Comparing with a list of one entry also proves that the tray was told once, not
        // repeatedly.
        QCOMPARE(told, QStringList{locale});
        QCOMPARE(tray.quitLabel(), quitLabel);
        // The rebuilt list marks the new language, and only it.
        QStringList checked;
        for (QAction *a : menu->actions())
            if (a->isChecked())
                checked << a->objectName();
        QCOMPARE(checked, QStringList{locale});
        // The choice is stored as well, so value_or turns a missing entry into an empty string
        // that cannot match the locale.
        QCOMPARE(env.store.value(QStringLiteral("language")).value_or(QString()), locale);
    }

    // Opened through the button's accessible action, the language list is a popup menu under the
    // application's root, its entries menu items named by the languages, and the highlighted
    // entry is the focus; choosing one through its action changes the language.
    void languageMenuForAssistiveTechnology() {
        UiEnvironment env;
        HomePage page(nullptr, &env.language, nullptr, &env.timers);
        page.resize(760, 560);
        page.show();
        // Focus and popup behaviour need a window that is really on screen, so nothing is queried
        // before it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *button = page.findChild<QPushButton *>(QStringLiteral("languageButton"));
        auto *menu = page.findChild<QMenu *>(QStringLiteral("languageMenu"));
        QAccessibleInterface *buttonFace = QAccessible::queryAccessibleInterface(button);
        QVERIFY(buttonFace->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));

        QStringList items;
        QString focused;
        bool sawMenu = false;
        // Queued before the menu opens, because opening it blocks in the menu's own event loop.
        // The lambda runs inside that loop with the menu up, and may use the locals by reference
        // since this function cannot return meanwhile.
        QTimer::singleShot(0, menu, [&] {
            QAccessibleInterface *root = QAccessible::queryAccessibleInterface(qApp);
            for (int i = 0; i < root->childCount(); ++i) {
                QAccessibleInterface *child = root->child(i);
                if (child->object() != menu)
                    continue;
                // The role must be popup menu, and asking the root for the child's index must lead
                // back to the same place, as assistive tools walk the tree both ways.
                sawMenu = child->role() == QAccessible::PopupMenu && root->indexOfChild(child) == i;
                for (int j = 0; j < child->childCount(); ++j)
                    if (child->child(j)->role() == QAccessible::MenuItem)
                        items << child->child(j)->text(QAccessible::Name);
            }
            // Highlights an entry from the keyboard; the root must then report that entry as the
            // focus, not the menu or the button.
            QTest::keyClick(menu, Qt::Key_Down);
            if (QAccessibleInterface *focus = root->focusChild())
                focused = focus->role() == QAccessible::MenuItem ? focus->text(QAccessible::Name) : QString();
            // The entry's own action, as a screen reader presses it.
            QAccessibleInterface *menuFace = QAccessible::queryAccessibleInterface(menu);
            // Pressing "Français" through its action also closes the menu. That ends the blocked
            // call below and lets the test go on.
            for (int j = 0; j < menuFace->childCount(); ++j)
                if (menuFace->child(j)->text(QAccessible::Name) == QStringLiteral("Français"))
                    menuFace->child(j)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        });
        // Returns when the menu has closed, so the values collected by the lambda are complete
        // from here on.
        buttonFace->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(sawMenu);
        QCOMPARE(items, (QStringList{"English", "Español", "Français", "Русский язык", "简体中文"}));
        QVERIFY2(items.contains(focused), qPrintable(focused));
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(env.language.lang(), QStringLiteral("fr_FR"));
        // Closed, the menu is no longer among the root's children.
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(qApp);
        for (int i = 0; i < root->childCount(); ++i)
            QVERIFY(root->child(i)->object() != menu);
    }

    void languageMenuLook_data() {
        QTest::addColumn<QString>("locale");
        // One row per supported locale, so a language added later is measured without touching
        // this test.
        for (const QString &id : LanguageService::localeIds())
            QTest::newRow(qPrintable(id)) << id;
    }
    // After a change to each language: the button's text clear of its border, the list opening
    // right under the button, no entry cut, and the radio mark drawn on the current language only.
    void languageMenuLook() {
        QFETCH(QString, locale);
        UiEnvironment env;
        HomePage page(nullptr, &env.language, nullptr, &env.timers);
        page.resize(760, 560); // inside the offscreen screen, so the list need not dodge its edge
        page.move(0, 0);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Switches to a different language first, so the second call is a real change even for the
        // locale the page starts with: en_US is reached by way of fr_FR.
        env.language.changeLanguage(locale == QLatin1String("en_US") ? QStringLiteral("fr_FR")
                                                                     : QStringLiteral("en_US"));
        env.language.changeLanguage(locale);
        auto *button = page.findChild<QPushButton *>(QStringLiteral("languageButton"));
        auto *menu = page.findChild<QMenu *>(QStringLiteral("languageMenu"));
        QCOMPARE(button->text(), LanguageService::displayName(locale));
        // A short name must not shrink the button below 120 pixels, and the next check lets a long
        // one widen it beyond that.
        QVERIFY(button->width() >= 120);
        QVERIFY2(button->width() >= button->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 < %2").arg(button->width()).arg(button->sizeHint().width())));
        // Measures what is really drawn, since a sufficient width alone does not show that the
        // text keeps clear of the border.
        const auto [first, last] = lightColumns(button->grab().toImage());
        // Six columns must stay free on each side: at a width of 120 the light pixels may lie in
        // columns 6 to 113.
        QVERIFY2(first >= 6 && last <= button->width() - 7,
                 qPrintable(QStringLiteral("drawn from %1 to %2 of %3").arg(first).arg(last).arg(button->width())));

        QCursor::setPos(0, 0); // off the list, so that no entry is highlighted in the picture
        QRect shownAt;
        QImage picture;
        QList<QRect> items;
        QStringList checked;
        // As showMenu blocks until the list closes, geometry, picture and entries are all taken
        // from this timer, inside the menu's own loop.
        QTimer::singleShot(0, menu, [&] {
            // If the menu is not up, the rectangle stays invalid and the check after showMenu
            // reports it.
            shownAt = menu->isVisible() ? menu->geometry() : QRect();
            picture = menu->grab().toImage();
            for (QAction *a : menu->actions()) {
                // The rectangle is in the menu's own coordinates. accentPixels uses it directly on
                // the grabbed picture, which fits at a device pixel ratio of 1.
                items << menu->actionGeometry(a);
                if (a->isChecked())
                    checked << a->objectName();
            }
            // Ends the loop inside showMenu. Without it the test would hang there.
            menu->close();
        });
        button->showMenu();
        QCOMPARE(checked, QStringList{locale});
        // Moved to screen coordinates, because the menu is a window of its own and its geometry is
        // given in those.
        const QRect buttonAt(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY(shownAt.isValid());
        // bottom() is the last row inside the button, so with a bottom of 39 the list may start at
        // rows 40 to 43. Its left and right edges may differ from the button's by one pixel at
        // most.
        QVERIFY2(shownAt.top() > buttonAt.bottom() && shownAt.top() <= buttonAt.bottom() + 4 &&
                     qAbs(shownAt.left() - buttonAt.left()) <= 1 && qAbs(shownAt.right() - buttonAt.right()) <= 1,
                 qPrintable(QStringLiteral("list at %1, button at %2").arg(describe(shownAt), describe(buttonAt))));
        QVERIFY2(menu->width() >= menu->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 < %2").arg(menu->width()).arg(menu->sizeHint().width())));
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(items.size(), actions.size());
        QList<int> marks;
        for (int i = 0; i < actions.size(); ++i) {
            // An entry reaching beyond the menu's rectangle would be cut off on screen.
            QVERIFY2(menu->rect().contains(items[i]), qPrintable(actions[i]->text()));
            QVERIFY(menu->fontMetrics().horizontalAdvance(actions[i]->text()) <= items[i].width());
            marks << accentPixels(picture, items[i]);
        }
        // An orange ring on every entry; the current one filled besides.
        const int current = int(LanguageService::localeIds().indexOf(locale));
        for (int i = 0; i < marks.size(); ++i) {
            QVERIFY2(marks[i] > 0, qPrintable(actions[i]->text()));
            // The ring alone already gives every entry some orange, so the filled mark must beat
            // each other one by more than 20 pixels, not merely be present.
            if (i != current)
                QVERIFY2(marks[current] > marks[i] + 20,
                         qPrintable(QStringLiteral("%1 against %2").arg(marks[current]).arg(marks[i])));
        }
    }

    // Each listing and the first paint are logged at debug level, which is off unless a logging
    // rule (QT_LOGGING_RULES) turns it on.
    void debugLinesOnlyWhenTurnedOn() {
        // Static because a message handler is a plain function pointer: its lambda can capture
        // nothing, yet may use a static local. The list outlives the call and is therefore cleared
        // first.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                // Other categories, and other levels of this one, are dropped here, so unrelated
                // output cannot upset the comparison.
                if (type == QtDebugMsg && QLatin1String(context.category) == QLatin1String("kv20.ui.home"))
                    lines << message;
            });
        // Runs on every way out, including the early returns of failed checks, so later tests
        // never log through this handler.
        const auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        });
        // Opens a complete window, since the line about the first paint needs a page that is
        // really painted. A failing check inside leaves only the lambda, so the caller has to ask
        // currentTestFailed after each run.
        const auto run = [] {
            UiEnvironment env;
            env.plug(MouseFirmware::Flavour::Cable);
            Window window(&env.language, &env.timers);
            window.router.navigate(QStringLiteral("/"));
            window.host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window.host));
            QTRY_VERIFY(window.home()->context()->connectedMouse());
            QVERIFY(settle(*window.home(), env.timers));
        };
        // Drops the rule set in initTestCase. With that rule in force the first run would be
        // silent whatever the category's own default.
        QLoggingCategory::setFilterRules(QString());
        run();
        if (QTest::currentTestFailed())
            return;
        // Copied before the list is emptied, as the second run writes into the same one.
        const QStringList byDefault = lines;
        lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.ui.home.debug=true"));
        run();
        if (QTest::currentTestFailed())
            return;
        const QStringList turnedOn = lines;
        QCOMPARE(byDefault, QStringList());
        QVERIFY(turnedOn.contains(QStringLiteral("home page first painted")));
        QVERIFY2(
            std::any_of(turnedOn.begin(), turnedOn.end(),
                        [](const QString &l) { return l.startsWith(QLatin1String("devices [Gaming Mouse KV20")); }),
            qPrintable(turnedOn.join(QLatin1Char('\n'))));
    }

    void clickingACardOpensItsDetailAddress_data() {
        QTest::addColumn<bool>("cable");
        QTest::addColumn<bool>("receiver");
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<QString>("click");
        QTest::addColumn<QString>("how"); // mouse, enter, space or accessible
        QTest::addColumn<QStringList>("history");
        // The history starts with the home address. The product name is percent-encoded in the
        // query, so each space becomes %20.
        const QStringList toDongle{"/", "/detail/?productName=USB%20DONGLE"};
        const QStringList toCable{"/", "/detail/?productName=Gaming%20Mouse%20KV20"};
        QTest::newRow("receiver") << false << true << false << kDongle << "mouse" << toDongle;
        QTest::newRow("cable") << true << false << false << kCable << "mouse" << toCable;
        QTest::newRow("cable, Enter on the focused card") << true << false << false << kCable << "enter" << toCable;
        QTest::newRow("cable, Space on the focused card") << true << false << false << kCable << "space" << toCable;
        QTest::newRow("receiver, pressed through accessibility")
            << false << true << false << kDongle << "accessible" << toDongle;
        // Without a name there is no detail address to open, so the history must still hold
        // nothing but "/". The cable is plugged in besides, because the test waits for a connected
        // mouse.
        QTest::newRow("device without a name") << true << false << true << QString() << "mouse" << QStringList{"/"};
        QTest::newRow("device without a name, Enter")
            << true << false << true << QString() << "enter" << QStringList{"/"};
    }
    void clickingACardOpensItsDetailAddress() {
        QFETCH(bool, cable);
        QFETCH(bool, receiver);
        QFETCH(bool, unnamed);
        QFETCH(QString, click);
        QFETCH(QString, how);
        QFETCH(QStringList, history);
        UiEnvironment env;
        if (cable)
            env.plug(MouseFirmware::Flavour::Cable);
        if (receiver)
            env.plug(MouseFirmware::Flavour::Dongle);
        // Adds a device of another kind that reports no product name at all.
        if (unnamed)
            env.plugOther(std::nullopt);
        Window window(&env.language, &env.timers);
        window.router.navigate(QStringLiteral("/"));
        window.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.host));
        HomePage *home = window.home();
        QTRY_VERIFY(home->context()->connectedMouse());
        QVERIFY(settle(*home, env.timers));
        // For the unnamed rows this looks up an empty name, because the card keeps the device's
        // own name and uses the replacement text only for display.
        DeviceCard *target = card(*home, click);
        QVERIFY(target);
        if (click.isEmpty())
            QCOMPARE(target->findChild<QLabel *>(QStringLiteral("cardName"))->text(), QStringLiteral("未知设备"));
        // A card is a button named after its product, reached by Tab.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(target);
        QCOMPARE(accessible->role(), QAccessible::Button);
        // The replacement text must reach assistive tools as well, not only the label.
        QCOMPARE(accessible->text(QAccessible::Name), click.isEmpty() ? QStringLiteral("未知设备") : click);
        // Its picture is named after the product too, not with a fixed text.
        QCOMPARE(target->findChild<QLabel *>(QStringLiteral("cardPicture"))->accessibleName(),
                 accessible->text(QAccessible::Name));
        QVERIFY(target->focusPolicy() & Qt::TabFocus);
        if (how == QLatin1String("mouse")) {
            QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        } else if (how == QLatin1String("accessible")) {
            // Press must be the only action offered; it then has to open the same address as a
            // mouse click.
            QCOMPARE(accessible->actionInterface()->actionNames(),
                     QStringList{QAccessibleActionInterface::pressAction()});
            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            // The keys act on the focused card, so it takes the focus first. Return and Space must
            // both work, as on any button.
            target->setFocus();
            QTest::keyClick(target, how == QLatin1String("enter") ? Qt::Key_Return : Qt::Key_Space);
        }
        // Compared without waiting: the address is in the history as soon as the input has been
        // handled.
        QCOMPARE(window.router.history(), history);
    }

    void receiverChosenWithoutACard_data() {
        QTest::addColumn<bool>("cable");
        QTest::addColumn<int>("receiverStatus");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("told");
        // The first two rows are the two reasons for a missing card: the cable hides a linked
        // receiver, or the mouse is not linked. The last row has the card, and so expects no
        // message.
        QTest::newRow("behind its cable") << true << 2 << QStringList{kCable}
                                          << "The mouse is connected by cable; its receiver has no card of its own";
        QTest::newRow("mouse not linked")
            << false << 0 << QStringList{} << "The receiver appears once the mouse is switched on and linked to it";
        QTest::newRow("linked, shown: nothing to tell") << false << 2 << QStringList{kDongle} << QString();
    }
    // Connecting the receiver in the chooser where the card rule shows no card for it says why
    // nothing new appears.
    void receiverChosenWithoutACard() {
        QFETCH(bool, cable);
        QFETCH(int, receiverStatus);
        QFETCH(QStringList, cards);
        QFETCH(QString, told);
        UiEnvironment env;
        VirtualHidDevice *receiver = env.plug(MouseFirmware::Flavour::Dongle, receiverStatus);
        if (cable)
            env.plug(MouseFirmware::Flavour::Cable);
        HomePage page(nullptr, &env.language, nullptr, &env.timers);
        page.resize(800, 600);
        page.show();
        QVERIFY(settle(page, env.timers));
        // Queued before the click, since the dialog takes its answer from here instead of waiting
        // for a user. The answer is the receiver that is already plugged in.
        DeviceChooserDialog::setNextAnswer([receiver] { return Answer(QList<PlatformHidDevice *>{receiver}); });
        QTest::mouseClick(addButton(page), Qt::LeftButton);
        QTRY_VERIFY(!page.isBusy());
        QCOMPARE(page.cardNames(), cards);
        QStringList titles;
        for (const Toast *toast : Toast::visibleToasts(&page))
            titles << toast->title();
        // The whole list is compared, so a second toast would fail the test, as would one in the
        // row that expects none.
        QCOMPARE(titles, told.isEmpty() ? QStringList{} : QStringList{told});
    }

    void addDevice_data() {
        QTest::addColumn<bool>("chosen"); // the device, else a failure of this kind and message
        QTest::addColumn<Failure::Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QStringList>("logged"); // critical lines
        const auto cancelled = Failure::Kind::Cancelled;
        // Also fills the "kind" column of the first row, where a device is chosen and the value is
        // not used.
        const auto failed = Failure::Kind::Device;
        QTest::newRow("a device chosen: refreshed at once")
            << true << failed << QString() << 1 << QStringList{kCable} << QStringList{};
        QTest::newRow("cancelled: nothing changes")
            << false << cancelled << "the user cancelled" << 0 << QStringList{} << QStringList{};
        // The kind tells a cancel, whatever the words.
        QTest::newRow("cancelled in other words: nothing logged")
            << false << cancelled << "Abgebrochen" << 0 << QStringList{} << QStringList{};
        QTest::newRow("chooser failed: logged, nothing changes")
            << false << failed << "permission denied" << 0 << QStringList{}
            << QStringList{"设备授权失败: permission denied"};
        // Together with the "Abgebrochen" row this shows that the message text decides nothing:
        // the same words are logged when the kind is a device failure and passed over when it is a
        // cancel.
        QTest::newRow("failed in the words of a cancel: logged")
            << false << failed << "the user cancelled" << 0 << QStringList{}
            << QStringList{"设备授权失败: the user cancelled"};
    }
    void addDevice() {
        QFETCH(bool, chosen);
        QFETCH(Failure::Kind, kind);
        QFETCH(QString, message);
        QFETCH(int, refreshes);
        QFETCH(QStringList, cards);
        QFETCH(QStringList, logged);
        // Static for the sake of the handler, whose lambda cannot capture; cleared because each
        // data row runs this function again.
        static QStringList criticals;
        criticals.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                if (type == QtCriticalMsg && QLatin1String(context.category) == QLatin1String("kv20.ui.home"))
                    criticals << text;
            });
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        UiEnvironment env;
        VirtualHidDevice *device = env.plug(MouseFirmware::Flavour::Cable);
        // Not granted yet: the page finds nothing until the user picks the device.
        env.hid.failListing = true;
        HomePage page(nullptr, &env.language, nullptr, &env.timers);
        QVERIFY(settle(page, env.timers));
        QVERIFY(page.cardNames().isEmpty());
        // Allowed again before the click, so the refresh that follows the choice can find the
        // device.
        env.hid.failListing = false;

        const int before = page.refreshCount();
        if (chosen)
            DeviceChooserDialog::setNextAnswer([device] { return Answer(QList<PlatformHidDevice *>{device}); });
        else
            DeviceChooserDialog::setNextAnswer([kind, message] { return Answer(Failure{message, kind}); });
        QTest::mouseClick(addButton(page), Qt::LeftButton);
        // Checked straight after the click, before any wait: the chooser opens within the click
        // itself, and once.
        QCOMPARE(env.chooserCalls, 1);
        QTRY_VERIFY(!page.isBusy());
        // The test's clock is not moved after the click, so the one refresh expected for a chosen
        // device cannot have come from the debounce timer.
        QCOMPARE(page.refreshCount() - before, refreshes);
        QCOMPARE(page.cardNames(), cards);
        QCOMPARE(criticals, logged);
    }

    void fieldDrawsOnlyWhileShown() {
        UiEnvironment env;
        Window window(&env.language, &env.timers);
        window.router.navigate(QStringLiteral("/"));
        window.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.host));
        // The field belongs to a page that the router replaces at the end of this test. The
        // guarded pointer turns null then instead of dangling.
        QPointer<ParticleField> field = window.home()->particleField();
        // Waits up to 3 s for at least three more frames, so a single repaint caused by showing
        // the window does not pass for animation.
        const auto drawsFrames = [&field] {
            const int before = field->framesDrawn();
            return QTest::qWaitFor([&] { return field->framesDrawn() > before + 2; }, 3000);
        };
        // Checks the flag and then the counter over 150 ms of real time, as a timer left running
        // could draw although the flag says otherwise.
        const auto drawsNothing = [&field] {
            if (field->isAnimating())
                return false;
            const int before = field->framesDrawn();
            QTest::qWait(150);
            return field->framesDrawn() == before;
        };
        QTRY_VERIFY(field->isAnimating());
        QVERIFY(drawsFrames());

        // Minimising and hiding are tried separately, since they reach a widget through different
        // events, and the field has to start again after both.
        window.host.showMinimized();
        QTRY_VERIFY(!field->isAnimating());
        QVERIFY(drawsNothing());
        window.host.showNormal();
        QTRY_VERIFY(field->isAnimating());
        QVERIFY(drawsFrames());

        window.host.hide();
        QTRY_VERIFY(!field->isAnimating());
        QVERIFY(drawsNothing());
        window.host.show();
        QTRY_VERIFY(field->isAnimating());
        QVERIFY(drawsFrames());

        // Opening a card replaces the page: its field stops at once and goes with it.
        window.router.navigate(Router::detailAddress(kCable));
        // The page may already be gone or may be deleted later from the event loop. Either is fine
        // here, as long as nothing is still animating.
        QVERIFY(!field || !field->isAnimating());
        QTRY_VERIFY(!field);
    }

    void fieldFollowsThePointerOverTheWholeWindow() {
        // The pointer pulls the particles wherever it moves over the window, also over a card in
        // front of the field; so does the first finger of a touch.
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        Window window(&env.language, &env.timers);
        window.router.navigate(QStringLiteral("/"));
        window.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.host));
        HomePage *home = window.home();
        QTRY_VERIFY(home->context()->connectedMouse());
        QVERIFY(settle(*home, env.timers));
        ParticleField *field = home->particleField();
        DeviceCard *target = card(*home, kCable);
        QVERIFY(target);
        // Events are sent to the window rather than to a widget, so Qt routes them as it does real
        // input, to the card when the pointer is over the card.
        QWindow *handle = window.host.windowHandle();
        const QPoint overCard = target->mapTo(&window.host, target->rect().center());
        QTest::mouseMove(handle, overCard);
        // The field keeps the pointer in its own coordinates, so the expected point is mapped from
        // the window first.
        QTRY_COMPARE(field->pointer(), field->mapFrom(&window.host, QPointF(overCard)));
        // A point near the lower left corner, (20, 680) in a window 700 high; the next check makes
        // sure that the card does not cover it.
        const QPoint bare(20, window.host.height() - 20);
        QVERIFY(!target->rect().contains(target->mapFrom(&window.host, bare)));
        QTest::mouseMove(handle, bare);
        QTRY_COMPARE(field->pointer(), field->mapFrom(&window.host, QPointF(bare)));

        const std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
        // Each statement builds a temporary touch sequence that sends its event when it is
        // destroyed at the semicolon, so press, move and release arrive as three events.
        QTest::touchEvent(handle, touch.get()).press(0, bare);
        QTest::touchEvent(handle, touch.get()).move(0, overCard + QPoint(3, 4));
        QTest::touchEvent(handle, touch.get()).release(0, overCard + QPoint(3, 4));
        // The touch ends (3, 4) away from where the mouse has been, so a position left over from
        // the mouse cannot satisfy this check.
        QTRY_COMPARE(field->pointer(), field->mapFrom(&window.host, QPointF(overCard + QPoint(3, 4))));
    }

    void twinklingStartsAfterFiveSecondsOfRest() {
        ParticleField field;
        // A fixed seed makes the choice of twinkling particles repeatable, so the share checked
        // below does not vary from run to run.
        field.setSeed(20240517);
        field.create(QSize(1550, 810), 1.0);
        // Times are passed in as milliseconds, so five seconds of rest need no waiting, and only
        // differences from t0 matter.
        const qint64 t0 = 1'000'000;
        // Outside the 1550 by 810 field; the rest is counted from this moment.
        field.setPointer(QPointF(-500, -500), t0);
        field.renderFrame(t0 + 4000);
        QVERIFY(!field.twinkleActive());
        field.renderFrame(t0 + 5000);
        QVERIFY(!field.twinkleActive()); // more than 5 s, not exactly 5 s
        field.renderFrame(t0 + 5001);
        QVERIFY(field.twinkleActive());

        // Lists the indices of the twinkling particles, so that two rests can be compared particle
        // by particle and not just by number.
        const auto twinkling = [&field] {
            QList<int> which;
            for (int i = 0; i < field.particles().size(); ++i)
                if (field.particles()[i].twinkles)
                    which << i;
            return which;
        };
        const QList<int> first = twinkling();
        const double share = double(first.size()) / ParticleField::kParticles;
        // Roughly three in ten particles are expected to twinkle. The band allows for the spread
        // of a random draw.
        QVERIFY2(share > 0.22 && share < 0.38, qPrintable(QString::number(share)));
        // While the rest lasts, the same particles keep twinkling.
        field.renderFrame(t0 + 6000);
        field.renderFrame(t0 + 9000);
        QVERIFY(field.twinkleActive());
        QCOMPARE(twinkling(), first);

        // The new rest starts at t0 + 9010. The frame 6 ms later must have stopped twinkling, and
        // the one at t0 + 14011 comes 5001 ms after the move, just past the limit.
        field.setPointer(QPointF(10, 10), t0 + 9010);
        field.renderFrame(t0 + 9016);
        QVERIFY(!field.twinkleActive());
        field.renderFrame(t0 + 14011);
        QVERIFY(field.twinkleActive());
        QVERIFY(twinkling() != first); // a new rest draws the twinkling particles anew
    }

    void twinklingReachesTheDrawing() {
        // Two fields alike in everything but whether the pointer has rested for 5 s.
        const auto frameAt = [](qint64 nowMs) {
            ParticleField field;
            field.setSeed(7);
            field.create(QSize(400, 300), 1.0);
            field.setPointer(QPointF(-500, -500), 0);
            field.renderFrame(nowMs);
            return field.buffer();
        };
        QVERIFY(frameAt(6000) != frameAt(100));
    }

    void ringsFillTheirArcAndChord() {
        // One frame on a fresh field: each ring fills the part of its disc bounded by the arc from
        // its rotation clockwise by 1.5 pi and the chord closing it; nothing else is lit but the
        // particles.
        ParticleField field;
        field.setSeed(99);
        field.create(QSize(600, 400), 1.0);
        // Copied before the frame is drawn, so the expected shapes use the rotation that the rings
        // had when they were created.
        const auto rings = field.rings();
        field.setPointer(QPointF(-1000, -1000), 0);
        field.renderFrame(16);
        const QImage image = field.buffer();
        const QRgb background = qRgb(0, 4, 40);
        const QPointF centre(300, 200);
        // Signed distance from a ring's chord, positive on the side of the centre.
        const auto fromChord = [&centre](const ParticleField::Ring &ring, QPointF q) {
            const double a0 = ring.rotation, a1 = a0 + 1.5 * M_PI;
            const QPointF mid =
                centre + ring.radius * QPointF(std::cos(a0) + std::cos(a1), std::sin(a0) + std::sin(a1)) / 2;
            const QPointF normal = (centre - mid) / std::hypot(centre.x() - mid.x(), centre.y() - mid.y());
            return QPointF::dotProduct(q - mid, normal);
        };
        int lit = 0, dark = 0, darkInMissingPart = 0;
        // The square reaches 160 pixels from the centre each way, enough for rings with a radius
        // below 150. Every second pixel in both directions is sampled.
        for (int y = 40; y < 360; y += 2) {
            for (int x = 140; x < 460; x += 2) {
                // The middle of the pixel, which is where its distances to the shapes are
                // measured.
                const QPointF q(x + 0.5, y + 0.5);
                // Particles may light any spot, so samples closer to one than its size plus 2
                // pixels are skipped.
                const bool nearParticle =
                    std::any_of(field.particles().begin(), field.particles().end(),
                                [&q](const auto &p) { return std::hypot(p.x - q.x(), p.y - q.y()) < p.size + 2; });
                if (nearParticle)
                    continue;
                // The verdicts are combined over all rings because the discs overlap. A sample
                // that may be inside a ring but is not clearly inside one is left unjudged, which
                // allows for soft edges.
                bool clearlyInside = false, maybeInside = false, inMissingPart = false;
                for (const auto &ring : rings) {
                    const double d = std::hypot(q.x() - centre.x(), q.y() - centre.y());
                    const double chord = fromChord(ring, q);
                    maybeInside |= d < ring.radius + 1 && chord > -1.5;
                    clearlyInside |= d < 0.85 * ring.radius && chord > 1.5;
                    inMissingPart |= d < ring.radius - 2 && chord < -1.5;
                }
                const QRgb pixel = image.pixel(x, y);
                if (clearlyInside) {
                    QVERIFY2(pixel != background, qPrintable(QStringLiteral("(%1, %2) is not lit").arg(x).arg(y)));
                    ++lit;
                } else if (!maybeInside) {
                    QVERIFY2(pixel == background, qPrintable(QStringLiteral("(%1, %2) is lit").arg(x).arg(y)));
                    ++dark;
                    // Counts the dark samples that lie within a ring's circle but beyond its
                    // chord. Those another ring may cover never get here.
                    darkInMissingPart += inMissingPart ? 1 : 0;
                }
            }
        }
        // The counts make sure that the loop really judged many samples of each kind and did not
        // skip nearly all of them.
        QVERIFY(lit > 500);
        QVERIFY(dark > 500);
        // Without dark samples in the missing parts, rings drawn as full discs could go unnoticed.
        QVERIFY2(darkInMissingPart > 50, qPrintable(QString::number(darkInMissingPart)));
    }

    void resizeCreatesAFreshField() {
        ParticleField field;
        field.resize(400, 300);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QCOMPARE(field.particles().size(), ParticleField::kParticles);
        QCOMPARE(field.rings().size(), ParticleField::kRings);
        // A copy, as the resize replaces the field's own rings.
        const auto oldRings = field.rings();
        field.resize(800, 600);
        // The buffer is measured in device pixels, hence the ratio. Waiting for its size also
        // makes sure that the new field exists before it is inspected.
        QTRY_COMPARE(field.buffer().size(), QSize(800, 600) * field.devicePixelRatioF());
        QCOMPARE(field.particles().size(), ParticleField::kParticles);
        float maxX = 0, maxY = 0;
        for (const auto &p : field.particles()) {
            // The lower limits would hold for the old 400 by 300 field as well; it is the largest
            // positions, collected here, that tell the two apart.
            QVERIFY(p.x >= 0 && p.x <= 800 && p.y >= 0 && p.y <= 600);
            QVERIFY(p.size >= 1 && p.size < 5);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        // Spread over the new size, so created for it rather than carried over.
        QVERIFY(maxX > 700 && maxY > 500);
        QCOMPARE(field.rings().size(), ParticleField::kRings);
        for (int i = 0; i < ParticleField::kRings; ++i) {
            // The radii are drawn at random, so a ring with its old radius would mean that the old
            // field was kept.
            QVERIFY(field.rings()[i].radius != oldRings[i].radius);
            QVERIFY(field.rings()[i].radius >= 50 && field.rings()[i].radius < 150);
        }
    }
};

// Supplies main with a QApplication, which initTestCase casts to. The .moc file has to be included
// after it because the classes with Q_OBJECT are defined in this source file rather than in a
// header.
QTEST_MAIN(HomePageTest)
#include "test_homepage.moc"
