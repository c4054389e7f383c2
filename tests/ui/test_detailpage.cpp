// The detail page frame against virtual mice: the battery and connection indicators, the page
// addresses, connecting on entry, the way back (when the device goes, the header, Alt+Left, the
// mouse's Back button), Esc that closes what is open without leaving, the tabs and the texts.
#include "context/DeviceCommands.h"
#include "context/DeviceContext.h"
#include "shell/MainWindow.h"
#include "support/VirtualMouseFixture.h"
#include "ui/UiEnvironment.h"
#include "ui/common/Router.h"
#include "ui/common/Theme.h"
#include "ui/LayoutChecks.h"
#include "ui/PageRig.h"
#include "ui/detail/DetailPage.h"
#include "ui/detail/DpiField.h"
#include "ui/detail/StatusArea.h"
#include "ui/detail/TabBar.h"
#include "ui/home/DeviceCard.h"
#include "ui/home/HomePage.h"
#include "ui/keys/Hotspot.h"
#include "ui/keys/KeyAssignmentPage.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QLoggingCategory>
#include <QTest>

using namespace kv20;
using namespace kv20::test;

namespace {

// Qt Test cases that drive the device page against simulated mice and compare what it shows, and
// in some cases what reached the mouse, with expected values. A test that needs a page first makes
// a UiEnvironment, plugs in a virtual mouse and then builds either a bare DetailPage or a
// MainWindow whose router is sent to the page's address. Connecting is asynchronous, so such a
// test passes through synchronised() before it looks at values read from the mouse. Tests of
// leaving the page go to "/" first, because the router's history must hold somewhere to return to.
// The store path and the theme are set once for the whole run.
const QString kCable = QStringLiteral("Gaming Mouse KV20");
const QString kDongle = QStringLiteral("USB DONGLE");
const QString kWired = QStringLiteral("有线连接");
const QString kReceiverMode = QStringLiteral("2.4G连接");

// The battery table: the level, the charge flag and the link, then the row that applies.
void batteryRows() {
    // QFETCH finds a column by its name and type, so both tests that use this table depend on
    // these names. The levels sit in pairs on either side of each limit: 5 and 6, 25 and 26, 50
    // and 51, 75 and 76.
    QTest::addColumn<int>("battery");
    QTest::addColumn<int>("chargeFlag");
    QTest::addColumn<bool>("wired");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("text");
    const QString dir = QStringLiteral(":/assets/svgs/");
    QTest::newRow("5") << 5 << 0 << false << dir + "battery_5.svg"
                       << "Less than 5%";
    // A picture is named after the upper end of its band, so 6 already takes battery_25 and shares
    // it with 25, while 5 is the last level for battery_5.
    QTest::newRow("6") << 6 << 0 << false << dir + "battery_25.svg"
                       << "Less than 25%";
    QTest::newRow("25") << 25 << 0 << false << dir + "battery_25.svg"
                        << "Less than 25%";
    QTest::newRow("26") << 26 << 0 << false << dir + "battery_50.svg"
                        << "Less than 50%";
    QTest::newRow("50") << 50 << 0 << false << dir + "battery_50.svg"
                        << "Less than 50%";
    QTest::newRow("51") << 51 << 0 << false << dir + "battery_75.svg"
                        << "Less than 75%";
    QTest::newRow("75") << 75 << 0 << false << dir + "battery_75.svg"
                        << "Less than 75%";
    QTest::newRow("76") << 76 << 0 << false << dir + "battery_100.svg"
                        << "Sufficient power";
    QTest::newRow("100") << 100 << 0 << false << dir + "battery_100.svg"
                         << "Sufficient power";
    // A level of 0 has no look of its own; it falls into the lowest band like any level up to 5.
    QTest::newRow("0 over the receiver (not read yet)") << 0 << 0 << false << dir + "battery_5.svg"
                                                        << "Less than 5%";
    // The cable outranks the level: the charge flag is 0 here and the look is still the charging
    // one, at 3 as at 90.
    QTest::newRow("wired at 3") << 3 << 0 << true << dir + "battery_charge.svg"
                                << "Charging";
    QTest::newRow("wired at 90") << 90 << 0 << true << dir + "battery_charge.svg"
                                 << "Charging";
    // Over the receiver the flag alone decides. Without it 40 would lie in the band from 26 to 50
    // and read "Less than 50%".
    QTest::newRow("charging over the receiver at 40") << 40 << 1 << false << dir + "battery_charge.svg"
                                                      << "Charging";
    QTest::newRow("charging over the receiver at 100") << 100 << 1 << false << dir + "battery_charge.svg"
                                                       << "Charging";
}

// Waits until the page's context has connected and read everything of the connect sequence.
bool synchronised(DetailPage &page) {
    // qWaitFor keeps the event loop running between checks, so the mouse's replies can arrive.
    // After 5000 ms it gives up and returns false, which callers must turn into a failure with
    // QVERIFY. The state is tested first, so the configuration is looked at only once the page is
    // connected.
    return QTest::qWaitFor(
        [&page] {
            return page.state() == DetailPage::State::Connected && page.context()->mouseConfigInfo().has_value();
        },
        5000);
}

// The current DPI level's field, the one that takes typing.
DpiField *currentDpiField(DetailPage &page) {
    // Tab page 1 is the DPI tab. isVisible() is true only when every parent is shown too, so that
    // tab has to be open before this is called; otherwise the result is null.
    for (DpiField *field : page.tabPage(1)->findChildren<DpiField *>())
        if (field->isVisible() && !field->isReadOnly())
            return field;
    return nullptr;
}

// Null means that no card bears exactly this name yet, which lets a caller poll with QTRY_VERIFY
// until the home page has made it.
DeviceCard *card(QWidget *page, const QString &productName) {
    for (auto *c : page->findChildren<DeviceCard *>())
        if (c->productName() == productName)
            return c;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot ending in _data
// before its namesake to fill the table. The temporary directory is a member so that it outlives
// all the tests; its destructor removes the store file.
class DetailPageTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_storeDir;

private slots:
    // Qt Test calls this once, before the first test, so the pages built later start with the
    // theme and the store path in place.
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        // The shared store is pointed at a file in the temporary directory, so that what a run
        // saves there goes away with the directory.
        KeyValueStore::setInstancePath(m_storeDir.filePath(QStringLiteral("store.json")));
        theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void batteryLook_data() { batteryRows(); }
    // Checks the choice of picture and text by itself: the static function is called directly,
    // with no page, mouse or event loop. A failure here as well as in batteryIndicator points at
    // the rule, a failure only there at the way the values reach the page.
    void batteryLook() {
        QFETCH(int, battery);
        QFETCH(int, chargeFlag);
        QFETCH(bool, wired);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        // The kind of connection is passed as the mode text itself, not as a flag, so these
        // strings must match what batteryLook compares with.
        const auto look = StatusArea::batteryLook(battery, chargeFlag, wired ? kWired : kReceiverMode);
        QCOMPARE(look.icon, icon);
        QTemporaryDir dir;
        // The store is a new file, so the language service has no saved choice and uses its
        // starting language, which the expected texts take to be English. The directory is
        // declared before the store and is therefore destroyed after it.
        KeyValueStore store(dir.filePath(QStringLiteral("store.json")));
        const LanguageService english(&store);
        // A look carries a text key and perhaps a value. A value goes into the text's "val"
        // placeholder; without one the text is taken as it stands.
        const QString shown = look.value.isEmpty() ? english.t(look.textKey)
                                                   : english.t(look.textKey, {{QStringLiteral("val"), look.value}});
        QCOMPARE(shown, text);
    }

    // The same table on the page, with the values the context reads from the mouse.
    void batteryIndicator_data() { batteryRows(); }
    void batteryIndicator() {
        QFETCH(int, battery);
        QFETCH(int, chargeFlag);
        QFETCH(bool, wired);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(wired ? MouseFirmware::Flavour::Cable : MouseFirmware::Flavour::Dongle);
        // Battery and charge flag are set before the page exists, so the connect sequence already
        // reads them and no later report is needed.
        mouse->firmware()->battery = battery;
        mouse->firmware()->charging = chargeFlag == 1;
        DetailPage page(nullptr, &env.language, QString());
        QVERIFY(synchronised(page));
        QCOMPARE(page.statusArea()->batteryText(), text);
        QCOMPARE(page.statusArea()->batteryIcon(), icon);
        // The page shows the translated word for the connection, not the Chinese mode text that
        // batteryLook is given.
        QCOMPARE(page.statusArea()->modeText(), wired ? QStringLiteral("Wired") : QStringLiteral("2.4G"));
        QCOMPARE(page.statusArea()->modeIcon(), wired ? QStringLiteral(":/assets/svgs/mode_usb.svg")
                                                      : QStringLiteral(":/assets/svgs/mode_dongle.svg"));
    }

    // Follows one open page through two battery reports and a change of language, so it shows that
    // the indicator is refreshed and not only filled on entry.
    void indicatorFollowsTheMouse() {
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Dongle);
        mouse->firmware()->battery = 90;
        DetailPage page(nullptr, &env.language, kDongle);
        QVERIFY(synchronised(page));
        QCOMPARE(page.statusArea()->batteryText(), QStringLiteral("Sufficient power"));
        // changeBattery alters the simulated mouse and returns the report that announces it;
        // emitReport delivers that report to the host. The page must react to it: 20 lies in the
        // band from 6 to 25, hence "Less than 25%".
        mouse->emitReport(mouse->firmware()->changeBattery(20, false));
        QTRY_COMPARE(page.statusArea()->batteryText(), QStringLiteral("Less than 25%"));
        // The level stays at 20 and only the charge flag changes, so the new text can come from
        // nothing but the flag.
        mouse->emitReport(mouse->firmware()->changeBattery(20, true));
        QTRY_COMPARE(page.statusArea()->batteryText(), QStringLiteral("Charging"));
        // The comparisons after this do not wait, so the texts must have changed by the time
        // changeLanguage returns.
        env.language.changeLanguage(QStringLiteral("fr_FR"));
        QCOMPARE(page.statusArea()->batteryText(), QStringLiteral("En charge"));
        QCOMPARE(page.statusArea()->modeText(), QStringLiteral("2.4G"));
        // Every picture of the status is named for assistive technology, in the UI language.
        QStringList named;
        for (QLabel *label : page.findChildren<QLabel *>()) {
            // A picture is recognised by its pixmap. The online dot is picked by object name as
            // well, so it is included even when its label holds no pixmap.
            if (!label->pixmap().isNull() || label->objectName() == QLatin1String("onlineDot"))
                named << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
        }
        QVERIFY2(named.contains(QStringLiteral("En charge")), qPrintable(named.join('|')));
        QVERIFY2(named.contains(QStringLiteral("2.4G")), qPrintable(named.join('|')));
        QVERIFY2(named.contains(QStringLiteral("Connecté")), qPrintable(named.join('|')));
    }

    // Every Tab stop of the home and device pages is a control with a name; a scroll area is
    // never a stop of its own (it follows the focus through what it holds).
    void tabStopsAreNamedControls_data() {
        QTest::addColumn<bool>("detail");
        QTest::newRow("home") << false;
        QTest::newRow("device") << true;
    }
    // Walks the focus chain with real Tab presses, as a keyboard user would, and looks at each
    // widget where the focus lands.
    void tabStopsAreNamedControls() {
        QFETCH(bool, detail);
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        MainWindow window(&env.language);
        // Home is visited in both rows; the device row then goes on from there. In the home row
        // the cast to DetailPage below gives null and the wait for the mouse is skipped.
        window.router()->navigate(QStringLiteral("/"));
        if (detail)
            window.router()->navigate(Router::detailAddress(kCable));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (auto *page = qobject_cast<DetailPage *>(window.router()->currentPage()))
            QVERIFY(synchronised(*page));
        window.activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the walk below would then end at its first step.
        QApplication::setActiveWindow(&window);
        // Offenders are collected and not asserted one by one, so a single run names all of them.
        QStringList problems;
        QList<QWidget *> seen;
        // The walk normally ends when Tab comes round to a widget already seen or when nothing has
        // the focus. The limit of 80 keeps a faulty focus chain from running on without end.
        for (int i = 0; i < 80; ++i) {
            // Before anything has the focus the key goes to the window itself, which moves the
            // focus to the first stop.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
            QWidget *stop = QApplication::focusWidget();
            if (!stop || seen.contains(stop))
                break;
            seen.append(stop);
            const QString what =
                QStringLiteral("%1 \"%2\"").arg(QLatin1String(stop->metaObject()->className()), stop->objectName());
            if (qobject_cast<QAbstractScrollArea *>(stop))
                problems << what + QStringLiteral(": a scroll area");
            // Names are read through the accessibility interface, as a screen reader gets them,
            // and one made of spaces counts as missing.
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(stop);
            if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
                problems << what + QStringLiteral(": no name");
        }
        // With no stops found the list of problems would be empty too, and the test would pass
        // without having checked anything.
        QVERIFY(!seen.isEmpty());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Pairs that must hold in both directions: the name gives exactly this address, and the
    // address gives back exactly this name.
    void addresses_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("receiver") << kDongle << "/detail/?productName=USB%20DONGLE";
        QTest::newRow("cable") << kCable << "/detail/?productName=Gaming%20Mouse%20KV20";
        // Characters with a meaning in an address must be escaped inside the value. A plain "&"
        // would end the parameter, so "A&B" has to become "A%26B".
        QTest::newRow("query characters") << "A&B=C?D/E#F+G"
                                          << "/detail/?productName=A%26B%3DC%3FD%2FE%23F%2BG";
        // These marks are the ones that JavaScript's encodeURIComponent also leaves alone; only
        // the space turns into %20.
        QTest::newRow("marks kept as they are") << "KV20 (Pro)!*~'-_."
                                                << "/detail/?productName=KV20%20(Pro)!*~'-_.";
        // Escaping works on the UTF-8 bytes, so one character gives several groups: "М" becomes
        // %D0%9C and "鼠" becomes %E9%BC%A0.
        QTest::newRow("non-ASCII") << "Мышь 鼠标"
                                   << "/detail/?productName=%D0%9C%D1%8B%D1%88%D1%8C%20%E9%BC%A0%E6%A0%87";
        // The percent sign has to be escaped itself, and the way back must decode only once:
        // "100%25" gives "100%".
        QTest::newRow("percent sign") << "100%"
                                      << "/detail/?productName=100%25";
        QTest::newRow("empty") << ""
                               << "/detail/?productName=";
    }
    void addresses() {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QCOMPARE(Router::detailAddress(name), address);
        QCOMPARE(Router::productNameOf(address), name);
    }

    // Addresses that detailAddress does not produce, and so are checked in one direction only. A
    // missing parameter gives an empty name, not an error.
    void productNameOfAnAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("no query") << "/detail/"
                                  << "";
        QTest::newRow("other parameter only") << "/detail/?x=1"
                                              << "";
        // The value ends at the next "&", and parameters before or after it do not matter.
        QTest::newRow("among others") << "/detail/?x=1&productName=USB%20DONGLE&y=2" << kDongle;
        // Form encoding would read "+" as a space; here it stays a plus, which agrees with spaces
        // being written as %20.
        QTest::newRow("plus is not a space") << "/detail/?productName=a+b"
                                             << "a+b";
    }
    void productNameOfAnAddress() {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(Router::productNameOf(address), name);
    }

    // Two mice are present and the address names the one that comes second, so a page that simply
    // took the first device would fail.
    void entryConnectsToTheNamedDevice() {
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable); // first in vendor-id order
        env.plug(MouseFirmware::Flavour::Dongle);
        MainWindow window(&env.language);
        window.router()->navigate(QStringLiteral("/"));
        window.router()->navigate(Router::detailAddress(kDongle));
        auto *page = qobject_cast<DetailPage *>(window.router()->currentPage());
        QVERIFY(page);
        // This is the name taken from the address and is known before any connection; the
        // context's device name, checked further down, tells which mouse was really opened.
        QCOMPARE(page->productName(), kDongle);
        QVERIFY(synchronised(*page));
        QCOMPARE(page->context()->deviceName(), kDongle);
        // The receiver's name matches no catalog entry: the default entry names it.
        QCOMPARE(page->displayName(), QStringLiteral("KV20"));
        QCOMPARE(page->statusArea()->modeText(), QStringLiteral("2.4G"));
    }

    // No page forces a size on the window: at 1000 x 600 what does not fit scrolls.
    void windowShrinksAndPagesScroll_data() {
        QTest::addColumn<bool>("detail");
        QTest::newRow("home page") << false;
        QTest::newRow("detail page") << true;
    }
    // Goes from the first size down to 1000 x 600 and then up to 1550 x 810, checking for cut-off
    // content at both.
    void windowShrinksAndPagesScroll() {
        QFETCH(bool, detail);
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        MainWindow window(&env.language);
        window.router()->navigate(QStringLiteral("/"));
        if (detail)
            window.router()->navigate(Router::detailAddress(kCable));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (auto *page = qobject_cast<DetailPage *>(window.router()->currentPage()))
            QVERIFY(synchronised(*page));
        const QSize small(1000, 600);
        // boundedTo takes the smaller width and the smaller height separately, so equality means
        // that neither exceeds the limit. A hint of 1100 x 500 would be cut to 1000 x 500 and
        // differ.
        QVERIFY2(window.minimumSizeHint().boundedTo(small) == window.minimumSizeHint() &&
                     window.minimumSize().boundedTo(small) == window.minimumSize(),
                 qPrintable(QStringLiteral("minimum %1x%2, hint %3x%4")
                                .arg(QString::number(window.minimumWidth()), QString::number(window.minimumHeight()),
                                     QString::number(window.minimumSizeHint().width()),
                                     QString::number(window.minimumSizeHint().height()))));
        window.resize(small);
        // The window system may apply a resize later, so the size is polled; the short wait after
        // it gives the layouts time to follow.
        QTRY_COMPARE(window.size(), small);
        QTest::qWait(50); // layouts settle
        const QStringList cut = cutOff(&window);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        if (detail) {
            // The device panel keeps its height, reached by scrolling.
            auto *panel = window.findChild<QWidget *>(QStringLiteral("devicePanel"));
            // A height of 708 is more than the whole window has at 600, so the panel cannot have
            // been squeezed to fit.
            QVERIFY(panel->height() >= 708);
        }
        // Back at the first size nothing needs to scroll.
        window.resize(1550, 810);
        // The same window is enlarged again, so scroll bars that appeared at the small size have
        // to go away by themselves.
        QTRY_COMPARE(window.size(), QSize(1550, 810));
        QTest::qWait(50);
        for (auto *bar : window.findChildren<QScrollBar *>())
            QVERIFY(!bar->isVisibleTo(&window));
        QVERIFY(cutOff(&window).isEmpty());
    }

    // Starts with no mouse at all, the one case here where the page exists before the device, and
    // then plugs one in.
    void states() {
        UiEnvironment env;
        DetailPage page(nullptr, &env.language, kCable);
        page.resize(1550, 810);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Frame and loading label are looked up once and used before and after the connection, so
        // the page has to keep these same widgets and only show or hide them.
        auto *frame = page.findChild<QWidget *>(QStringLiteral("frame"));
        auto *loading = page.findChild<QLabel *>(QStringLiteral("loading"));
        // Nothing to connect to: the background only.
        QTRY_COMPARE(page.state(), DetailPage::State::NotConnected);
        QVERIFY(!frame->isVisible());
        QVERIFY(!loading->isVisible());
        // A device plugged in while the page is shown is connected to.
        env.plug(MouseFirmware::Flavour::Cable);
        QVERIFY(synchronised(page));
        QVERIFY(frame->isVisible());
        QVERIFY(!loading->isVisible());
        QCOMPARE(page.displayName(), QStringLiteral("KV20"));
    }

    void fromCardToDetailAndBackOnUnplug_data() {
        QTest::addColumn<bool>("receiver");
        QTest::addColumn<QString>("name");
        QTest::newRow("cable") << false << kCable;
        QTest::newRow("receiver") << true << kDongle;
    }
    // The round trip of a user: click the card, see the device connected, pull the plug and be
    // home again. It runs for both kinds of mouse because the card and the address carry different
    // names.
    void fromCardToDetailAndBackOnUnplug() {
        QFETCH(bool, receiver);
        QFETCH(QString, name);
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(receiver ? MouseFirmware::Flavour::Dongle : MouseFirmware::Flavour::Cable);
        MainWindow window(&env.language);
        window.router()->navigate(QStringLiteral("/"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *home = window.router()->currentPage();
        // The home page lists devices asynchronously, so its card may not be there when the window
        // first shows.
        QTRY_VERIFY(card(home, name));
        QTest::qWait(50);
        // The card is looked up afresh after the wait, so that the click goes to the one shown now
        // even if the list was rebuilt in between.
        DeviceCard *target = card(home, name);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        // Opening a card adds an entry to the history and does not replace home, which is what the
        // way back relies on.
        QCOMPARE(window.router()->history(), (QStringList{"/", Router::detailAddress(name)}));

        auto *page = qobject_cast<DetailPage *>(window.router()->currentPage());
        QVERIFY(page);
        QCOMPARE(page->productName(), name);
        QVERIFY(synchronised(*page));
        QVERIFY(page->isVisible());
        QCOMPARE(page->displayName(), QStringLiteral("KV20"));

        env.hid.unplug(mouse);
        // This does not wait: the page must have gone back before unplug() returns. The local page
        // pointer is not used from here on.
        QCOMPARE(window.router()->history(), QStringList{"/"});
        QVERIFY(qobject_cast<HomePage *>(window.router()->currentPage()));
    }

    void headerLeadsBack_data() {
        // The word selects a branch in headerLeadsBack. One that matches no comparison there ends
        // in the last branch, the accessible press, so a new row needs its own branch as well.
        QTest::addColumn<QString>("how");
        QTest::newRow("click on the title") << QStringLiteral("click");
        QTest::newRow("Enter on the focused title") << QStringLiteral("enter");
        QTest::newRow("Space on the focused title") << QStringLiteral("space");
        QTest::newRow("Alt+Left") << QStringLiteral("alt+left");
        // The mouse's Back button, also over widgets that take presses of their own.
        QTest::newRow("mouse Back button on a tab") << QStringLiteral("back on tab");
        QTest::newRow("mouse Back button on a button of the mouse picture") << QStringLiteral("back on hotspot");
        QTest::newRow("mouse Back button in the DPI field") << QStringLiteral("back in dpi field");
        QTest::newRow("pressed through accessibility") << QStringLiteral("accessible");
    }
    // Every way of leaving starts from the same state and must end with the same history, home
    // alone, and not with a second home entry on top.
    void headerLeadsBack() {
        QFETCH(QString, how);
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        MainWindow window(&env.language);
        window.router()->navigate(QStringLiteral("/"));
        window.router()->navigate(Router::detailAddress(kCable));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *page = qobject_cast<DetailPage *>(window.router()->currentPage());
        QVERIFY(synchronised(*page));
        auto *title = page->findChild<QAbstractButton *>(QStringLiteral("backTitle"));
        QCOMPARE(title->text(), QStringLiteral("My device"));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(title);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("My device"));
        // The keys work wherever the focus is on the page, here on the second tab.
        page->tabBar()->button(1)->setFocus();
        if (how == QLatin1String("click")) {
            QTest::mouseClick(title, Qt::LeftButton);
        } else if (how == QLatin1String("enter")) {
            title->setFocus();
            QTest::keyClick(title, Qt::Key_Return);
        } else if (how == QLatin1String("space")) {
            title->setFocus();
            QTest::keyClick(title, Qt::Key_Space);
        } else if (how == QLatin1String("alt+left")) {
            // The key goes to a tab, where Left alone would move the choice along the row; with
            // Alt held it must leave the page.
            QTest::keyClick(page->tabBar()->button(1), Qt::Key_Left, Qt::AltModifier);
        } else if (how == QLatin1String("back on tab")) {
            QTest::mouseClick(page->tabBar()->button(1), Qt::BackButton);
        } else if (how == QLatin1String("back on hotspot")) {
            // Hotspots take left clicks to select a button of the mouse, so this shows that the
            // Back button gets past them to the page.
            QTest::mouseClick(qobject_cast<KeyAssignmentPage *>(page->tabPage(0))->hotspot(1), Qt::BackButton);
        } else if (how == QLatin1String("back in dpi field")) {
            // The DPI tab has to be opened first, because currentDpiField finds only a visible
            // field.
            QTest::mouseClick(page->tabBar()->button(1), Qt::LeftButton);
            DpiField *field = currentDpiField(*page);
            QVERIFY(field);
            // The press is sent to the line edit inside the field, since that inner widget is the
            // one under the pointer when a user clicks there.
            QTest::mouseClick(field->findChild<QLineEdit *>(), Qt::BackButton);
        } else {
            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        // Qt's button shows an accessible press for a moment before it clicks.
        QTRY_COMPARE(window.router()->history(), QStringList{"/"});
        QVERIFY(qobject_cast<HomePage *>(window.router()->currentPage()));
    }

    // Ctrl+Z on the device page undoes its last destructive change through the mouse, and
    // Ctrl+Shift+Z does it again, wherever the focus is on the page.
    void undoAndRedoByKeyboard() {
        // The result is read from the simulated mouse's own memory as well as from the context, so
        // an undo that changed only the display would fail.
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        // A key slot is four bytes, so slot 3 starts at byte 12. It is filled before the page
        // connects, so the context reads this as the present assignment and undo has something
        // other than the factory value to bring back.
        const std::array<quint8, 4> volumeUp{quint8(wire::keyType::kConsumer), 233, 0, 0};
        std::copy(volumeUp.begin(), volumeUp.end(), mouse->firmware()->keySlots.begin() + 4 * 3);
        MainWindow window(&env.language);
        window.router()->navigate(QStringLiteral("/"));
        window.router()->navigate(Router::detailAddress(kCable));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *page = qobject_cast<DetailPage *>(window.router()->currentPage());
        QVERIFY(synchronised(*page));
        // Reads the four bytes of slot 3 anew at each call, which lets the polling comparisons
        // below see a write as soon as it arrives.
        const auto button3 = [mouse] {
            const auto &s = mouse->firmware()->keySlots;
            return std::array<quint8, 4>{s[12], s[13], s[14], s[15]};
        };
        // The reset is the destructive change to be undone. It is awaited to its end, so the
        // factory bytes are in the mouse before the first key is pressed.
        QVERIFY(await(DeviceCommands::resetKeys(*page->context(), std::nullopt)).ok());
        const std::array<quint8, 4> factory{quint8(wire::keyType::kMouseButton), 8, 0, 0};
        QCOMPARE(button3(), factory);

        // The focus is put on a tab, away from the key page, to show that the shortcut belongs to
        // the whole device page.
        page->tabBar()->button(1)->setFocus();
        QTest::keyClick(page->tabBar()->button(1), Qt::Key_Z, Qt::ControlModifier);
        // Undo writes to the mouse asynchronously, so the slot is polled until it holds the old
        // bytes again.
        QTRY_COMPARE(button3(), volumeUp);
        QCOMPARE(page->context()->mouseKeys().at(3).action, (KeyAction{wire::keyType::kConsumer, 233, 0, 0}));
        QTest::keyClick(page->tabBar()->button(1), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(button3(), factory);
        QTRY_COMPARE(page->context()->mouseKeys().at(3).action, (KeyAction{wire::keyType::kMouseButton, 8, 0, 0}));
    }

    // Esc never leaves the page and never throws work away: with nothing open it does nothing, with
    // a button of the mouse picture selected it clears the selection (and the function panel goes),
    // and in the DPI field it takes back what was typed without writing it, then or when the focus
    // leaves the field afterwards. Each time from the focused widget, as the keyboard sends it.
    void escapeClosesTheInnermostThing() {
        // Three cases follow on one page: nothing open, a button of the picture selected, and text
        // half typed in the DPI field.
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        MainWindow window(&env.language);
        window.router()->navigate(QStringLiteral("/"));
        window.router()->navigate(Router::detailAddress(kCable));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // Esc is sent to the widget with the focus, and there is none until the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // A QPointer turns null when its object is deleted, so stays() can report a page that was
        // thrown away without touching freed memory.
        QPointer<DetailPage> page = qobject_cast<DetailPage *>(window.router()->currentPage());
        QVERIFY(synchronised(*page));
        // Staying means three things at once: the history is unchanged, the page object still
        // lives, and it is the one on show.
        const auto stays = [&] {
            return window.router()->history() == QStringList{"/", Router::detailAddress(kCable)} && page &&
                   window.router()->currentPage() == page;
        };
        // Esc from the widget that has the keyboard; false when none has.
        const auto escape = [] {
            QWidget *focused = QApplication::focusWidget();
            if (focused)
                QTest::keyClick(focused, Qt::Key_Escape);
            return focused != nullptr;
        };

        page->tabBar()->button(0)->setFocus();
        QVERIFY(escape());
        QVERIFY(stays());

        auto *keys = qobject_cast<KeyAssignmentPage *>(page->tabPage(0));
        QTest::mouseClick(keys->hotspot(1), Qt::LeftButton);
        // Clicking a hotspot stores its index in the context; -1, checked after Esc, stands for no
        // selection.
        QCOMPARE(page->context()->selKeyIndex(), 1);
        QVERIFY(keys->functionPanel());
        QVERIFY2(page->isAncestorOf(QApplication::focusWidget()), "after a click on a button Esc must reach the page");
        QVERIFY(escape());
        QVERIFY(stays());
        QCOMPARE(page->context()->selKeyIndex(), -1);
        QVERIFY(!keys->functionPanel());

        QTest::mouseClick(page->tabBar()->button(1), Qt::LeftButton);
        DpiField *field = currentDpiField(*page);
        QVERIFY(field);
        const QString shown = field->text();
        // This is a copy, not a reference, so later changes in the context cannot alter what the
        // end is compared with.
        const MouseConfig before = *page->context()->mouseConfigInfo();
        // Forgets the writes made while connecting, so the count below covers only what the
        // typing, Esc and the loss of focus cause.
        mouse->clearWritten();
        field->setFocus();
        // Ctrl+A selects the old number so that the 7 replaces it. The comparison after typing
        // proves that there was an edit for Esc to take back.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("7"));
        QCOMPARE(field->text(), QStringLiteral("7"));
        QVERIFY(escape());
        QVERIFY(stays());
        QCOMPARE(field->text(), shown);
        QVERIFY(field->hasFocus());
        // Leaving a field is a common moment for an edit to be written, so the focus is moved on
        // purpose: the dropped 7 must not come back then.
        page->tabBar()->button(1)->setFocus();
        QVERIFY(!field->hasFocus());
        // Commands to the mouse are queued. Emptying the queue first makes sure that a wrongly
        // issued write would have arrived before the writes are counted.
        drainQueue(*page->context());
        QCOMPARE(stateChangingWrites(mouse), 0);
        QCOMPARE(*page->context()->mouseConfigInfo(), before);
        QCOMPARE(field->text(), shown);
    }

    // The tabs without a mouse: Right and Left move the choice along the row (wrapping round),
    // Enter and Space choose the focused tab, and assistive technology sees page tabs by label.
    void tabsByKeyboardAndAccessibility() {
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        MainWindow window(&env.language);
        window.router()->navigate(QStringLiteral("/"));
        window.router()->navigate(Router::detailAddress(kCable));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *page = qobject_cast<DetailPage *>(window.router()->currentPage());
        QVERIFY(synchronised(*page));
        TabBar *tabs = page->tabBar();
        const QStringList names{"Key remapping", "DPI", "Performance", "Others"};
        for (int i = 0; i < 4; ++i) {
            QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(tabs->button(i));
            QCOMPARE(tab->role(), QAccessible::PageTab);
            QCOMPARE(tab->text(QAccessible::Name), names[i]);
            // Only the first tab may report itself as selected at the start.
            QCOMPARE(tab->state().selected, i == 0);
            QVERIFY(tabs->button(i)->focusPolicy() & Qt::TabFocus);
        }
        tabs->button(0)->setFocus();
        QTest::keyClick(tabs->button(0), Qt::Key_Right);
        QCOMPARE(tabs->currentIndex(), 1);
        QVERIFY(tabs->button(1)->hasFocus());
        QVERIFY(page->tabPage(1)->isVisible());
        // From tab 1 the first Left leads to 0 and the second wraps round to 3, the last one.
        QTest::keyClick(tabs->button(1), Qt::Key_Left);
        QTest::keyClick(tabs->button(0), Qt::Key_Left);
        QCOMPARE(tabs->currentIndex(), 3);
        QCOMPARE(page->context()->currentTab(), QStringLiteral("mousesetting"));
        // The tab is focused before the key is sent; the choice checked afterwards is attributed
        // to Return here and to Space below.
        tabs->button(2)->setFocus();
        QTest::keyClick(tabs->button(2), Qt::Key_Return);
        QCOMPARE(tabs->currentIndex(), 2);
        tabs->button(1)->setFocus();
        QTest::keyClick(tabs->button(1), Qt::Key_Space);
        QCOMPARE(tabs->currentIndex(), 1);
        // A tab must react to the accessible press at once, since the index is compared without
        // waiting, unlike the title button in headerLeadsBack.
        QAccessible::queryAccessibleInterface(tabs->button(3))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(tabs->currentIndex(), 3);
        QVERIFY(page->tabPage(3)->isVisible());
    }

    // Switching tabs must hide and show the same four widgets and never rebuild them, so what a
    // page holds survives a visit to another tab.
    void tabsSwitchPagesThatStayAlive() {
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        DetailPage page(nullptr, &env.language, kCable);
        page.resize(1550, 810);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(synchronised(page));
        // Guarded pointers: a page that was destroyed shows up as null in the loop instead of
        // being used after its end.
        QList<QPointer<QWidget>> pages;
        for (int i = 0; i < 4; ++i)
            pages << page.tabPage(i);
        QCOMPARE(page.tabBar()->currentIndex(), 0);
        QVERIFY(pages[0]->isVisible());
        QCOMPARE(page.context()->currentTab(), QStringLiteral("home")); // nothing clicked yet

        const QStringList ids{"mousekey", "mousedpi", "mouseconfig", "mousesetting"};
        // The order begins away from tab 0, which is already current, and ends there, so each
        // click really changes the tab and the first page is also shown a second time.
        for (int i : {2, 1, 3, 0}) {
            QTest::mouseClick(page.tabBar()->button(i), Qt::LeftButton);
            QCOMPARE(page.context()->currentTab(), ids[i]);
            QCOMPARE(page.tabBar()->currentIndex(), i);
            for (int j = 0; j < 4; ++j) {
                QVERIFY2(pages[j], "a tab page was destroyed");
                // A rebuilt page would be another object at the same index, so identity is
                // compared as well as life.
                QCOMPARE(page.tabPage(j), pages[j].data());
                QCOMPARE(pages[j]->isVisible(), i == j);
                QCOMPARE(page.tabBar()->button(j)->isChecked(), i == j);
            }
        }
    }

    // Each row gives the four tab labels in tab order, then the title and the mode text for a
    // cable mouse. "DPI" is the same in all five languages.
    void textsFollowTheLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("mode");
        QTest::newRow("English") << "en_US" << QStringList{"Key remapping", "DPI", "Performance", "Others"}
                                 << "My device"
                                 << "Wired";
        QTest::newRow("Spanish") << "es_ES" << QStringList{"Reasignación de botones", "DPI", "Rendimiento", "Otros"}
                                 << "Mi dispositivo"
                                 << "Con cable";
        QTest::newRow("French") << "fr_FR" << QStringList{"Réaffectation des boutons", "DPI", "Performances", "Autres"}
                                << "Mon périphérique"
                                << "Filaire";
        QTest::newRow("Russian") << "ru_RU"
                                 << QStringList{"Переназначение кнопок", "DPI", "Производительность", "Другое"}
                                 << "Мое устройство"
                                 << "Проводное";
        QTest::newRow("Chinese") << "zh_CN" << QStringList{"按键设置", "DPI", "性能设置", "其他设置"} << "我的设备"
                                 << "有线";
    }
    // The page is built and connected before the language changes, so texts set only in a
    // constructor or on connecting would stay behind and fail.
    void textsFollowTheLanguage() {
        QFETCH(QString, locale);
        QFETCH(QStringList, tabs);
        QFETCH(QString, title);
        QFETCH(QString, mode);
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        DetailPage page(nullptr, &env.language, kCable);
        QVERIFY(synchronised(page));
        // Changed while the page is open: every text follows at once.
        env.language.changeLanguage(locale);
        QStringList shown;
        for (int i = 0; i < 4; ++i)
            shown << page.tabBar()->button(i)->text();
        QCOMPARE(shown, tabs);
        QCOMPARE(page.findChild<QAbstractButton *>(QStringLiteral("backTitle"))->text(), title);
        QCOMPARE(page.statusArea()->modeText(), mode);
    }
};

// Supplies main() with a QApplication, which widgets need. The include after it brings in the moc
// output, required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(DetailPageTest)
#include "test_detailpage.moc"
