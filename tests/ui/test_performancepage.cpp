// The performance page against virtual mice: what a choice writes to the mouse and stores, the
// cable's single choice, following the mouse and loaded profiles, and a screen reader's way in.
#include "context/DeviceContext.h"
#include "device/Wire.h"
#include "support/Await.h"
#include "ui/PageRig.h"
#include "ui/UiEnvironment.h"
#include "ui/common/Theme.h"
#include "ui/detail/PerformancePage.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QRadioButton>
#include <QTest>

using namespace kv20;
using namespace kv20::test;

namespace {

// A connected context and the page on it, as the detail page makes them.
struct Setup {
    // Takes no mouse record yet: until connect() succeeds the page has no mouse behind it. The
    // UiEnvironment has to outlive this struct, since context and page are both given pointers
    // into it.
    explicit Setup(UiEnvironment &env) : context(nullptr, &env.store, &env.language), page(&context, &env.language) {
        page.resize(1040, 600);
    }
    // False when no connection came about, so tests wrap it in QVERIFY. The mouse has to be
    // plugged before the call; a test without a mouse leaves the call out.
    bool connect() { return connectContext(context); }
    // Must stay declared before `page`: members are built in this order and destroyed in reverse,
    // so the context exists before the page receives its address and is still there while the page
    // is torn down.
    DeviceContext context;
    PerformancePage page;
};

// Keeps the order of the buttons, so comparing the result with a list checks their number and
// sequence as well as their texts.
QStringList labels(const QList<QRadioButton *> &buttons) {
    QStringList shown;
    for (QRadioButton *b : buttons)
        shown << b->text();
    return shown;
}

// Joins the texts of all checked buttons. None checked gives an empty string and two give
// "500|1000", so a comparison with a single label also proves that nothing else in the group is
// checked.
QString checkedLabel(const QList<QRadioButton *> &buttons) {
    QStringList checked;
    for (QRadioButton *b : buttons)
        if (b->isChecked())
            checked << b->text();
    return checked.join(QLatin1Char('|'));
}

// Compares the text as shown, which is translated, so a name finds its button only in the matching
// language. Null when none matches.
QRadioButton *button(const QList<QRadioButton *> &buttons, const QString &text) {
    for (QRadioButton *b : buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

// The accessible radio button of `root`'s tree named `name`.
QAccessibleInterface *accessibleRadio(QAccessibleInterface *root, const QString &name) {
    // Searches depth first: each child is tested before its own subtree, and the first match ends
    // the search. An interface may return null for a child, which is skipped.
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child)
            continue;
        if (child->role() == QAccessible::RadioButton && child->text(QAccessible::Name) == name)
            return child;
        if (QAccessibleInterface *found = accessibleRadio(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// Each test builds its own environment, so no mouse, stored profile or language carries over to
// the next. Writes are counted in one pattern: clearWritten() after connecting, the action,
// drainQueue(), then the count.
class PerformancePageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        // Needs a QApplication, not just a QCoreApplication, as the cast result is dereferenced at
        // once; QTEST_MAIN creates one in a widgets build.
        theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void cableOffersOnlyItsOwnRate() {
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        // The mouse stores the rate one higher than the record does: byte 2 is report_rate 1. The
        // byte differs on purpose from the single 1000 that the page will show, so a page that
        // wrote its own label back would be noticed.
        mouse->firmware()->setSettingByte(wire::settings::kReportRate, 2); // 250 Hz
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        QCOMPARE(labels(s.page.rateButtons()), QStringList{QStringLiteral("1000")});
        QCOMPARE(checkedLabel(s.page.rateButtons()), QStringLiteral("1000"));
        // Drops what connecting wrote, so the count below covers only the click and the key.
        mouse->clearWritten();

        QRadioButton *only = s.page.rateButtons().constFirst();
        // The only radio is already checked. Neither a click nor the space bar on it may count as
        // a new choice.
        QTest::mouseClick(only, Qt::LeftButton);
        only->setFocus();
        QTest::keyClick(only, Qt::Key_Space);
        // Lets queued writes finish first; counting earlier could miss one still waiting.
        drainQueue(s.context);
        QCOMPARE(stateChangingWrites(mouse), 0);
        // The record keeps the mouse's own 250 Hz although the page shows 1000.
        QCOMPARE(s.context.mouseConfigInfo()->report_rate, std::optional<int>(1));
        QCOMPARE(mouse->firmware()->settingByte(wire::settings::kReportRate), 2);
        QCOMPARE(checkedLabel(s.page.rateButtons()), QStringLiteral("1000"));

        // Over the receiver the page offers the four rates, the mouse's own checked.
        VirtualHidDevice *receiver = env.plug(MouseFirmware::Flavour::Dongle, wire::linkStatus::kReceiverLinked);
        receiver->firmware()->setSettingByte(wire::settings::kReportRate, 3); // 500 Hz
        // The cable mouse goes only after the receiver is plugged, leaving the receiver for the
        // second connect(). `mouse` is not used past this point.
        env.hid.unplug(mouse);
        QVERIFY(s.connect());
        QCOMPARE(labels(s.page.rateButtons()), (QStringList{"125", "250", "500", "1000"}));
        QCOMPARE(checkedLabel(s.page.rateButtons()), QStringLiteral("500"));
    }

    // Over the receiver each choice writes the whole record with one field changed, stores it
    // into the selected profile and publishes it.
    void choiceWritesTheRecord_data() {
        // `rate` picks the button group, `value` is what the record's field becomes and `byte`
        // what the mouse holds at `dataIndex`. For the rate the two differ by one (500 Hz is 2 and
        // 3); the scroll flag is the same in both.
        QTest::addColumn<bool>("rate");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("dataIndex");
        QTest::addColumn<int>("byte");
        QTest::newRow("500 Hz") << true << "500"
                                << "report_rate" << 2 << wire::settings::kReportRate << 3;
        QTest::newRow("125 Hz") << true << "125"
                                << "report_rate" << 0 << wire::settings::kReportRate << 1;
        QTest::newRow("Reverse") << false << "Reverse"
                                 << "scroll_flag" << 1 << wire::settings::kScrollFlag << 1;
    }
    void choiceWritesTheRecord() {
        QFETCH(bool, rate);
        QFETCH(QString, choice);
        QFETCH(QString, field);
        QFETCH(int, value);
        QFETCH(int, dataIndex);
        QFETCH(int, byte);
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Dongle, wire::linkStatus::kReceiverLinked);
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        // Taken before the click, as the base for the expected record.
        const MouseConfig before = *s.context.mouseConfigInfo();
        const auto firmwareBefore = mouse->firmware()->settings;
        mouse->clearWritten();

        QRadioButton *radio = button(rate ? s.page.rateButtons() : s.page.directionButtons(), choice);
        QVERIFY(radio);
        // A click on a radio that is already checked would change nothing, and the wait below
        // would prove nothing.
        QVERIFY(!radio->isChecked());
        QTest::mouseClick(radio, Qt::LeftButton);
        // The write reaches the mouse some time after the click, so this polls. Draining the queue
        // afterwards gives a surplus second write the chance to show up in the count.
        QTRY_COMPARE(int(mouse->firmware()->settingByte(dataIndex)), byte);
        drainQueue(s.context);
        QCOMPARE(stateChangingWrites(mouse), 1);

        // Starts from the old record and changes the one field, looked up by name, so the
        // comparisons also fail if a neighbouring field moved.
        MouseConfig expected = before;
        *expected.field(field) = value;
        QVERIFY(s.context.mouseConfigInfo() == expected);
        const auto stored = storedSelectedProfile(env, s.context);
        QVERIFY(stored);
        QVERIFY(stored->defaultConfig == expected);
        // The mouse holds the record as before except the one field.
        for (int i = wire::settings::kLightMode; i <= wire::settings::kRecordEnd; ++i)
            if (i != dataIndex)
                QCOMPARE(mouse->firmware()->settingByte(i), int(firmwareBefore[i - wire::settings::kLightMode]));
        QCOMPARE(checkedLabel(rate ? s.page.rateButtons() : s.page.directionButtons()), choice);
    }

    // A screen reader finds the "500" radio in the page's tree and toggles it.
    void screenReaderChangesThePollingRate() {
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Dongle, wire::linkStatus::kReceiverLinked);
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        QAccessibleInterface *page = QAccessible::queryAccessibleInterface(&s.page);
        QVERIFY(page);
        QAccessibleInterface *radio = accessibleRadio(page, QStringLiteral("500"));
        QVERIFY(radio);
        QVERIFY(!radio->state().checked);
        QAccessibleActionInterface *actions = radio->actionInterface();
        QVERIFY(actions);
        const QStringList names = actions->actionNames();
        // Prefers toggle and falls back to press. The check below makes sure that the radio offers
        // the chosen action before it is performed.
        const QString action = names.contains(QAccessibleActionInterface::toggleAction())
                                   ? QAccessibleActionInterface::toggleAction()
                                   : QAccessibleActionInterface::pressAction();
        QVERIFY2(names.contains(action), qPrintable(names.join(QLatin1Char(','))));
        actions->doAction(action);
        QTRY_COMPARE(mouse->firmware()->settingByte(wire::settings::kReportRate), 3);
        QCOMPARE(s.context.mouseConfigInfo()->report_rate, std::optional<int>(2));
        QVERIFY(radio->state().checked);

        // Each radio sits in a group named by its card's title.
        const QList<QRadioButton *> groups{s.page.rateButtons().constFirst(), s.page.directionButtons().constFirst()};
        // Paired by index with `groups`; one radio stands for its whole group. The parentheses are
        // full-width characters and have to match exactly.
        const QStringList titles{QStringLiteral("Polling rate setting（Hz）"),
                                 QStringLiteral("Roller direction setting")};
        for (int i = 0; i < groups.size(); ++i) {
            QAccessibleInterface *group = QAccessible::queryAccessibleInterface(groups[i])->parent();
            QVERIFY(group);
            QCOMPARE(group->role(), QAccessible::Grouping);
            QCOMPARE(group->text(QAccessible::Name), titles[i]);
        }
    }

    // Arrows move the choice within the group, as a keyboard user expects.
    void arrowsMoveTheChoice() {
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Dongle, wire::linkStatus::kReceiverLinked);
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.page));
        QRadioButton *forward = button(s.page.directionButtons(), QStringLiteral("Forward"));
        QVERIFY(forward->isChecked());
        forward->setFocus();
        // The right arrow moves the focus to the neighbouring radio and checks it, which has to
        // reach the mouse just as a click does.
        QTest::keyClick(forward, Qt::Key_Right);
        QTRY_COMPARE(mouse->firmware()->settingByte(wire::settings::kScrollFlag), 1);
        QCOMPARE(checkedLabel(s.page.directionButtons()), QStringLiteral("Reverse"));
    }

    // The mouse changed its rate by itself: the page shows it and writes nothing.
    void followsTheMouseWithoutWriting() {
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Dongle, wire::linkStatus::kReceiverLinked);
        Setup s(env);
        QVERIFY(s.connect());
        QCOMPARE(checkedLabel(s.page.rateButtons()), QStringLiteral("1000"));
        mouse->clearWritten();
        // The argument counts as the record does: 1 is 250 Hz. The mouse sends the resulting
        // report unasked.
        mouse->emitReport(mouse->firmware()->changeReportRate(1));
        QTRY_COMPARE(checkedLabel(s.page.rateButtons()), QStringLiteral("250"));
        drainQueue(s.context);
        // Setting the radio from a report must not be taken for a user's choice, or the page would
        // write the rate back to the mouse.
        QCOMPARE(stateChangingWrites(mouse), 0);
    }

    // Loading another profile replaces the record: both selections follow it, on a hidden page too.
    void followsALoadedProfile() {
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Dongle, wire::linkStatus::kReceiverLinked);
        Setup s(env);
        QVERIFY(s.connect());
        QCOMPARE(checkedLabel(s.page.directionButtons()), QStringLiteral("Forward"));
        // A changed copy of the selected profile; both fields get values other than those now
        // shown, so each group has to move.
        Profile other = s.context.profile()->profiles().at(s.context.profileIndex());
        other.defaultConfig.report_rate = 1;
        other.defaultConfig.scroll_flag = 1;
        mouse->clearWritten();
        // Waits until the load is done, so the labels are compared directly, without polling. The
        // page is never shown in this test.
        await(s.context.loadCustomProfile(other));
        QCOMPARE(checkedLabel(s.page.rateButtons()), QStringLiteral("250"));
        QCOMPARE(checkedLabel(s.page.directionButtons()), QStringLiteral("Reverse"));
        // Only the load itself wrote: keys, then settings.
        drainQueue(s.context);
        QCOMPARE(stateChangingWrites(mouse), 2);
    }

    // Without a mouse a choice only moves the radios.
    void withoutAMouseNothingIsWritten() {
        UiEnvironment env;
        Setup s(env);
        s.page.show();
        QRadioButton *reverse = button(s.page.directionButtons(), QStringLiteral("Reverse"));
        QTest::mouseClick(reverse, Qt::LeftButton);
        QVERIFY(reverse->isChecked());
        // No record came into being through the click, and nothing was stored either.
        QVERIFY(!s.context.mouseConfigInfo());
        QVERIFY(storedProfilesText(env, s.context).isEmpty());
    }

    void texts() {
        UiEnvironment env;
        Setup s(env);
        s.page.show();
        // Collects the labels anew on each call, so the same lambda serves before and after the
        // language change. Labels hidden within the page are left out.
        const auto titles = [&s] {
            QStringList shown;
            for (auto *label : s.page.findChildren<QLabel *>())
                if (label->isVisibleTo(&s.page))
                    shown << label->text();
            return shown;
        };
        QVERIFY(titles().contains(QStringLiteral("Polling rate setting（Hz）")));
        QVERIFY(titles().contains(QStringLiteral("Switch the functions of mouse wheel up and mouse wheel down")));
        // The page is already built and has to change its texts in place, at once: the checks
        // below do not wait.
        env.language.changeLanguage(QStringLiteral("ru_RU"));
        QVERIFY(titles().contains(QStringLiteral("Настройка частоты опроса（Hz）")));
        QCOMPARE(labels(s.page.directionButtons()), (QStringList{"Обычное", "Обратное"}));
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output is included here, after the class.
QTEST_MAIN(PerformancePageTest)
#include "test_performancepage.moc"
