// The DPI page against a virtual mouse: what a commit, a level choice, the defaults and the mouse's
// own DPI button leave on the mouse and in the stored profile, and how typed text is read.
#include "context/DeviceContext.h"
#include "device/Wire.h"
#include "profiles/ProfileStore.h"
#include "support/Await.h"
#include "ui/UiEnvironment.h"
#include "ui/common/Theme.h"
#include "ui/detail/DpiField.h"
#include "ui/detail/DpiLevel.h"
#include "ui/detail/DpiPage.h"
#include "ui/detail/DpiSlider.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>
#include <memory>

using namespace kv20;
using namespace kv20::test;

namespace {

namespace s = wire::settings;
// Product name storedConfig() opens the profiles with. It has to be the name the connected context
// stores under, or the stored checks would read the profiles of another product.
const QString kCable = QStringLiteral("Gaming Mouse KV20");
// Serves twice: as the levels a DpiWorld mouse starts with, and as what restoring defaults must
// give. A test of restoring therefore has to start from other levels to prove anything.
const QList<int> kFactoryLevels{800, 1600, 2400, 3200, 6400, 12800};

// A cable mouse holding the given DPI levels, connected through a device context, and the DPI page
// on that context in a shown window.
struct DpiWorld {
    // The index is zero-based here and one-based in the mouse's record, so index 2 is written as
    // 3. All six entries of levels are read whatever the count, so a list for four shown levels
    // still needs six values. The record is filled before connecting, so that the context reads
    // these values and the page starts from them.
    explicit DpiWorld(int count = 6, int index = 2, const QList<int> &levels = kFactoryLevels) {
        mouse = env.plug(MouseFirmware::Flavour::Cable);
        MouseFirmware &f = *mouse->firmware();
        f.setSettingByte(s::kDpiCount, count);
        f.setSettingByte(s::kDpiIndex, index + 1);
        for (int i = 0; i < 6; ++i) {
            // Each level takes two bytes, low byte first: 2400 is 0x0960, so 0x60 goes to the
            // first byte and 0x09 to the second.
            f.setSettingByte(s::kDpiValues + 2 * i, levels[i] & 0xFF);
            f.setSettingByte(s::kDpiValues + 2 * i + 1, levels[i] >> 8);
        }
        // The outcome is kept in a field and not checked here, because a failed QVERIFY would only
        // leave this constructor and the test would go on. Tests check connected first, before
        // they use the page.
        const auto result = await(context.connectMouse(kVendorInterface, QString()));
        connected = result.ok() && result.value();
        window.resize(1200, 700);
        page = new DpiPage(&context, &env.language, &window);
        page->resize(window.size());
        window.show();
        // Drops whatever connecting sent, so that settingsWrites() counts from zero in each world.
        mouse->clearWritten();
    }

    // Reads all six levels from the virtual mouse itself, including those beyond its count. The
    // shift binds tighter than the or: 0x60 | 0x09 << 8 gives 2400.
    QList<int> mouseLevels() const {
        QList<int> values;
        for (int i = 0; i < 6; ++i)
            values << (mouse->firmware()->settingByte(s::kDpiValues + 2 * i) |
                       mouse->firmware()->settingByte(s::kDpiValues + 2 * i + 1) << 8);
        return values;
    }
    // Turned back to the zero-based index the page uses, so it compares directly with
    // page->current().
    int mouseIndex() const { return mouse->firmware()->settingByte(s::kDpiIndex) - 1; }
    int mouseCount() const { return mouse->firmware()->settingByte(s::kDpiCount); }
    // The settings writes that reached the mouse since the page was shown, once every command
    // queued so far has been answered: a query queued now comes back only after them.
    int settingsWrites() const {
        // Needs a connected mouse, since connectedMouse() is dereferenced; withoutMouse() does not
        // call this after it disconnects. The wait also makes this the point to pass before
        // reading the mouse: levels read earlier could still be the old ones.
        await(context.connectedMouse()->getConnectStatus());
        int writes = 0;
        // A report counts when its first two bytes match; shorter ones are passed over before the
        // bytes are indexed. The total runs on from the constructor, so a test with two commits
        // expects 1 and then 2.
        for (const auto &w : mouse->written())
            writes +=
                w.data.size() > 1 && quint8(w.data[0]) == 85 && quint8(w.data[1]) == wire::command::kSettingsWrite;
        return writes;
    }
    // The settings record stored for the selected profile, as a fresh store reads it.
    MouseConfig storedConfig() {
        // A second ProfileStore over the same key-value store, so the values come from what was
        // really stored and not from the lists the context keeps in memory.
        ProfileStore stored(&env.store);
        stored.initProfiles(kCable);
        return stored.profiles().value(context.profileIndex()).defaultConfig;
    }
    // A value missing from the record reads as 0, which no test expects as a level, so a lost
    // field fails the comparison.
    static QList<int> levelsOf(const MouseConfig &c) {
        return {c.dpi1_value.value_or(0), c.dpi2_value.value_or(0), c.dpi3_value.value_or(0),
                c.dpi4_value.value_or(0), c.dpi5_value.value_or(0), c.dpi6_value.value_or(0)};
    }
    // Looked up again on every call, because a commit or a choice can move the current level to
    // another field. Some level must be shown: with none, value() gives a null pointer and the
    // call to field() would crash.
    DpiField *currentField() const { return page->shownLevels().value(page->current())->field(); }

    // The order matters for teardown. Members are destroyed from the last to the first, so the
    // window goes before the context and the environment, and takes with it the page, its child,
    // which holds pointers to both.
    UiEnvironment env;
    VirtualHidDevice *mouse = nullptr;
    DeviceContext context{nullptr, &env.store, &env.language};
    bool connected = false;
    QWidget window;
    DpiPage *page = nullptr;
};

// Replaces the text without committing it; the caller commits with Enter or by taking the focus
// away. An empty text leaves the field cleared, which is an input of its own in commitTyped().
void type(DpiField *field, const QString &text) {
    field->findChild<QLineEdit *>()->clear();
    if (!text.isEmpty())
        QTest::keyClicks(field, text);
}

} // namespace

// Tests that need a mouse build their own DpiWorld, and data-driven ones build one for each row,
// so levels and write counts do not carry over. The usual pattern is to act on the page, check
// what it shows at once, let settingsWrites() wait for the mouse, and only then compare the mouse
// and the stored profile.
class DpiPageTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. The theme has to be in place for
    // levelLookFollowsTheCurrentLevel(), which compares painted colours and font sizes. Only debug
    // output is switched off: the warning that withoutMouse() waits for still has to come through.
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    // The current level is framed in its colour with its number large and bold; the frame and the
    // size go when another level becomes current, and come back with it, as often as it moves.
    void levelLookFollowsTheCurrentLevel_data() {
        // The two rows start from opposite states, so that both becoming current and ceasing to be
        // current are tried as the first change after the window is shown, and then again.
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QList<bool>>("states");
        QTest::newRow("current first") << QColor("#ff0000") << QList<bool>{true, false, true, false};
        QTest::newRow("another level first") << QColor("#00ff00") << QList<bool>{false, true, false, true};
    }
    void levelLookFollowsTheCurrentLevel() {
        QFETCH(QColor, color);
        QFETCH(QList<bool>, states);
        QWidget window;
        window.resize(200, 120);
        auto *level = new DpiLevel(&window);
        level->setColors(color, QColor());
        // Set to the opposite of the first state, so that the first pass of the loop is a real
        // change and not a repeat of what is already shown.
        level->setCurrent(!states.first(), QStringLiteral("Current DPI"));
        level->field()->setValue(1600);
        level->adjustSize();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto *box = level->findChild<QFrame *>(QStringLiteral("dpiBox"));
        const auto *number = level->field()->findChild<QLineEdit *>();
        QVERIFY(box && number);
        for (const bool current : states) {
            level->setCurrent(current, QStringLiteral("Current DPI"));
            // Samples the middle of the box's top edge, where the frame is painted, away from the
            // corners. The point is mapped because the picture is of the whole window.
            const QColor edge = window.grab().toImage().pixelColor(box->mapTo(&window, QPoint(box->width() / 2, 0)));
            // Each channel may differ by up to 15, which allows for slight blending: for #ff0000
            // the red must be at least 240 and green and blue at most 15. When the level is not
            // current the same pixel has to fall outside that.
            const bool framed = std::abs(edge.red() - color.red()) < 16 &&
                                std::abs(edge.green() - color.green()) < 16 &&
                                std::abs(edge.blue() - color.blue()) < 16;
            QVERIFY2(framed == current, qPrintable(edge.name()));
            // What paints the number is the field's line edit.
            QCOMPARE(number->font().pixelSize(), current ? theme::kFontPx : theme::kSmallFontPx);
            QCOMPARE(number->font().bold(), current);
        }
    }

    // Typed into the current level's field and committed with Enter: the value lands clamped and
    // rounded up to the step, all six levels are sorted, and the first level holding it is current.
    void commitTyped_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<int>("current");
        const QList<int> f = kFactoryLevels;
        // 1234 takes the place of 2400, the current level, and goes up to 1250, the next multiple
        // of 50. Sorting puts it right after 800, so the current index moves from 2 to 1.
        QTest::newRow("rounded up to the step")
            << 6 << 2 << f << "1234" << QList<int>{800, 1250, 1600, 3200, 6400, 12800} << 1;
        // 50 is raised to 200, the least level, which sorts to the front and makes index 0
        // current.
        QTest::newRow("below the range") << 6 << 2 << f << "50" << QList<int>{200, 800, 1600, 3200, 6400, 12800} << 0;
        // 13000 is cut to 12800, a value the last level already has. Both stay in the list, and
        // the first of the two, index 4, becomes current.
        QTest::newRow("above the range") << 6 << 2 << f << "13000" << QList<int>{800, 1600, 3200, 6400, 12800, 12800}
                                         << 4;
        QTest::newRow("sorted into place")
            << 6 << 2 << f << "5000" << QList<int>{800, 1600, 3200, 5000, 6400, 12800} << 3;
        // Duplicates are kept, not merged: 1600 then stands at 1 and 2, and the lower index is the
        // current one.
        QTest::newRow("equal to another level")
            << 6 << 2 << f << "1600" << QList<int>{800, 1600, 1600, 3200, 6400, 12800} << 1;
        // The levels the mouse does not step through keep their values; the current level stays
        // one of the levels shown.
        QTest::newRow("hidden levels kept") << 4 << 3 << QList<int>{800, 1600, 2400, 3200, 1000, 1200} << "1100"
                                            << QList<int>{800, 1100, 1600, 2400, 1000, 1200} << 1;
        // Only the four shown levels are sorted. 7000 replaces 3200 and stays at index 3 although
        // the hidden 6400 after it is smaller; sorted among all six it would land at index 4,
        // which is not shown.
        QTest::newRow("current stays shown")
            << 4 << 3 << f << "7000" << QList<int>{800, 1600, 2400, 7000, 6400, 12800} << 3;
        // Text that gives no number, here and in the next row, ends as the least level, 200, and
        // is still committed; the old 2400 does not come back.
        QTest::newRow("empty") << 6 << 2 << f << "" << QList<int>{200, 800, 1600, 3200, 6400, 12800} << 0;
        QTest::newRow("not a number") << 6 << 2 << f << "fast!" << QList<int>{200, 800, 1600, 3200, 6400, 12800} << 0;
        QTest::newRow("negative") << 6 << 2 << f << "-3000" << QList<int>{200, 800, 1600, 3200, 6400, 12800} << 0;
        // The fraction is read and not refused: 1234.5 goes up to 1250 just as 1234 does.
        QTest::newRow("fractional") << 6 << 2 << f << "1234.5" << QList<int>{800, 1250, 1600, 3200, 6400, 12800} << 1;
        // Too large for any integer type, yet still a number above the range, so it becomes 12800
        // and not 200.
        QTest::newRow("huge") << 6 << 2 << f << "99999999999999999999999"
                              << QList<int>{800, 1600, 3200, 6400, 12800, 12800} << 4;
        // Overflows a double and must still count as too large, unlike "fast!", which is no number
        // and gives 200.
        QTest::newRow("beyond a double") << 6 << 2 << f << "1e999" << QList<int>{800, 1600, 3200, 6400, 12800, 12800}
                                         << 4;
        // The spaces are ignored. 2000 is already a multiple of 50 and still lies between 1600 and
        // 3200, so the index stays 2.
        QTest::newRow("spaces around") << 6 << 2 << f << " 2000 " << QList<int>{800, 1600, 2000, 3200, 6400, 12800}
                                       << 2;
        QTest::newRow("digits and letters")
            << 6 << 2 << f << "12a" << QList<int>{200, 800, 1600, 3200, 6400, 12800} << 0;
    }
    void commitTyped() {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QList<int>, levels);
        QFETCH(QString, typed);
        QFETCH(QList<int>, expected);
        QFETCH(int, current);
        // A fresh mouse for each row, so the write count below is that of this one commit.
        DpiWorld w(count, index, levels);
        QVERIFY(w.connected);
        QCOMPARE(w.page->current(), index);
        type(w.currentField(), typed);
        QCOMPARE(w.settingsWrites(), 0); // typing writes nothing
        QTest::keyClick(w.currentField(), Qt::Key_Return);

        // The page is compared before anything waits for the mouse: it shows the sorted levels as
        // soon as Enter is handled.
        QCOMPARE(w.page->levelValues(), expected);
        QCOMPARE(w.page->current(), current);
        QCOMPARE(w.page->editValue(), expected[current]);
        QCOMPARE(w.page->slider()->value(), expected[current]);
        // One commit is one write of the whole record, although value, order and index all change.
        // This has to come before the mouse is read, since it waits for the queued write to be
        // answered.
        QCOMPARE(w.settingsWrites(), 1);
        QCOMPARE(w.mouseLevels(), expected);
        QCOMPARE(w.mouseIndex(), current);
        // A commit must leave the number of levels as it was, also when some of them are hidden.
        QCOMPARE(w.mouseCount(), count);
        const MouseConfig stored = w.storedConfig();
        QCOMPARE(DpiWorld::levelsOf(stored), expected);
        // The stored index is zero-based like the page's, while the mouse holds it plus one.
        QCOMPARE(stored.dpi_index, current);
    }

    // Leaving the field after an edit commits; leaving it unchanged writes nothing.
    void commitOnLeaving() {
        DpiWorld w;
        QVERIFY(w.connected);
        // The event is sent to the field directly, so the test does not depend on the window
        // manager giving or taking focus.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w.currentField(), &leave);
        QCOMPARE(w.settingsWrites(), 0);
        type(w.currentField(), QStringLiteral("3000"));
        QApplication::sendEvent(w.currentField(), &leave);
        QCOMPARE(w.settingsWrites(), 1);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(w.mouseLevels(), (QList<int>{800, 1600, 3000, 3200, 6400, 12800}));
    }

    void restoreDefaults() {
        // Count, index and every level differ from the defaults, so each of them has to be
        // restored for the checks to pass.
        DpiWorld w(3, 0, {400, 450, 500, 550, 600, 650});
        QVERIFY(w.connected);
        MouseFirmware &f = *w.mouse->firmware();
        // Copied before the click, as the reference for the bytes that must not change.
        const auto before = f.settings;
        const MouseConfig storedBefore = w.storedConfig();
        QCOMPARE(w.page->shownLevels().size(), 3);

        QTest::mouseClick(w.page->restoreButton(), Qt::LeftButton);
        QCOMPARE(w.page->levelValues(), kFactoryLevels);
        QCOMPARE(w.page->current(), 2);
        QCOMPARE(w.page->shownLevels().size(), 6);
        QCOMPARE(w.page->editValue(), 2400);
        QCOMPARE(w.settingsWrites(), 1);
        QCOMPARE(w.mouseLevels(), kFactoryLevels);
        QCOMPARE(w.mouseIndex(), 2);
        QCOMPARE(w.mouseCount(), 6);
        // Restoring may touch only the count, the index and the twelve bytes of the six levels;
        // the rest of the record must be as before. The saved array begins at kLightMode, so that
        // offset is taken off each address.
        for (int i = s::kLightMode; i <= s::kRecordEnd; ++i)
            if (i != s::kDpiCount && i != s::kDpiIndex && (i < s::kDpiValues || i >= s::kDpiValues + 12))
                QCOMPARE(f.settingByte(i), int(before[i - s::kLightMode]));

        // The stored record must be the old one with only its DPI fields replaced. Comparing the
        // JSON text covers the other fields too.
        MouseConfig expected = storedBefore;
        expected.dpi_index = 2;
        expected.dpi_count = 6;
        expected.dpi1_value = 800;
        expected.dpi2_value = 1600;
        expected.dpi3_value = 2400;
        expected.dpi4_value = 3200;
        expected.dpi5_value = 6400;
        expected.dpi6_value = 12800;
        QCOMPARE(w.storedConfig().toJsonText(), expected.toJsonText());
    }

    // The mouse's own DPI button moves the selection and nothing is written back; it steps on from
    // the level last chosen on the page.
    void followsTheMouseButton() {
        DpiWorld w;
        QVERIFY(w.connected);
        // The press changes the virtual mouse's own index first and returns the notification; the
        // page learns of it only once that is emitted. From index 2 it steps to 3, the level of
        // 3200.
        w.mouse->emitReport(w.mouse->firmware()->pressDpiButton());
        QTRY_COMPARE(w.page->current(), 3);
        QCOMPARE(w.page->editValue(), 3200);
        QCOMPARE(w.settingsWrites(), 0);

        // Back to the level the mouse left: its next press reports the level it reported before.
        QTest::mouseClick(w.page->shownLevels()[2]->radio(), Qt::LeftButton);
        QCOMPARE(w.page->current(), 2);
        QCOMPARE(w.settingsWrites(), 1);
        QCOMPARE(w.mouseIndex(), 2);
        // The mouse steps from 2 to 3 once more and sends the same level as last time. A page that
        // dropped a report for repeating the previous one would stay at 2.
        w.mouse->emitReport(w.mouse->firmware()->pressDpiButton());
        QTRY_COMPARE(w.page->current(), 3);
        QCOMPARE(w.page->editValue(), 3200);
        QCOMPARE(w.settingsWrites(), 1);
    }

    // A hidden tab keeps following the mouse; what changed while it was hidden is what it shows when
    // it comes back: the levels, the current one's field and colour, and the slider.
    void hiddenPageShowsWhatChangedMeanwhile_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("value");
        // Starting from the first of three levels, the press leads to index 1, which holds 450.
        QTest::newRow("the mouse's DPI button") << QStringLiteral("button") << 3 << 1 << 450;
        // Here the number of levels changes as well, from three to six, so the hidden page has to
        // bring the new ones up to date too.
        QTest::newRow("factory levels restored") << QStringLiteral("restore") << 6 << 2 << 2400;
    }
    void hiddenPageShowsWhatChangedMeanwhile() {
        QFETCH(QString, change);
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(int, value);
        DpiWorld w(3, 0, {400, 450, 500, 550, 600, 650});
        QVERIFY(w.connected);
        QCOMPARE(w.page->shownLevels().size(), 3);
        w.page->hide();
        if (change == QLatin1String("button"))
            w.mouse->emitReport(w.mouse->firmware()->pressDpiButton());
        else
            w.page->restoreDefaults();
        // Waits because the button's report arrives through the event loop, and does so while the
        // page is still hidden: the change must be taken in then, not on showing.
        QTRY_COMPARE(w.page->current(), current);
        w.page->show();
        // Fetched only now, since restoring the defaults changes how many levels are shown.
        const QList<DpiLevel *> levels = w.page->shownLevels();
        QCOMPARE(levels.size(), count);
        QCOMPARE(w.currentField()->value(), value);
        QVERIFY(!w.currentField()->isReadOnly());
        QVERIFY(levels[current]->radio()->isChecked());
        QCOMPARE(levels[current]->radio()->text(), QStringLiteral("Current DPI"));
        QCOMPARE(levels[current]->findChild<QFrame *>(QStringLiteral("dpiBox"))->property("current").toBool(), true);
        // Exactly one field may be editable; one left editable from before the change would be
        // found here.
        for (int i = 0; i < count; ++i)
            if (i != current)
                QVERIFY(levels[i]->field()->isReadOnly());
        QCOMPARE(w.page->slider()->value(), value);
    }

    void dragWritesOnRelease() {
        DpiWorld w;
        QVERIFY(w.connected);
        DpiSlider *slider = w.page->slider();
        // The slider needs its final size first, because positionOf() turns values into pixels of
        // that size.
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // The press lands on the handle at 2400, half a track height above the slider's lower
        // edge, so that it starts a drag from the current value.
        const QPoint start(slider->positionOf(2400), slider->height() - DpiSlider::kTrackHeight / 2);
        QTest::mousePress(slider, Qt::LeftButton, {}, start);
        for (int v : {3000, 4000, 5000})
            QTest::mouseMove(slider, QPoint(slider->positionOf(v), start.y()));
        // While the button is held the page follows the pointer, but nothing is sent: one drag
        // would otherwise queue a write for every move.
        QCOMPARE(w.page->editValue(), 5000);
        QCOMPARE(w.currentField()->value(), 5000);
        QCOMPARE(w.settingsWrites(), 0);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->positionOf(5000), start.y()));
        QCOMPARE(w.settingsWrites(), 1);
        // The release commits like Enter does: 5000 replaces 2400 and is sorted behind 3200, at
        // index 3.
        QCOMPARE(w.mouseLevels(), (QList<int>{800, 1600, 3200, 5000, 6400, 12800}));
        QCOMPARE(w.mouseIndex(), 3);
    }

    // Assistive technology sets the current level's value, or steps the slider: each commits once.
    void assistiveValue() {
        DpiWorld w;
        QVERIFY(w.connected);
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(w.currentField());
        QVERIFY(field && field->valueInterface());
        QCOMPARE(field->role(), QAccessible::SpinBox);
        // 1000 replaces 2400 and sorts in after 800, so index 1 is now current. The slider step
        // further down works on that level, not on the one the test began with.
        field->valueInterface()->setCurrentValue(1000);
        QCOMPARE(w.settingsWrites(), 1);
        QCOMPARE(w.mouseLevels(), (QList<int>{800, 1000, 1600, 3200, 6400, 12800}));
        QCOMPARE(w.mouseIndex(), 1);

        QAccessibleInterface *slider = QAccessible::queryAccessibleInterface(w.page->slider());
        QVERIFY(slider && slider->valueInterface());
        QCOMPARE(slider->role(), QAccessible::Slider);
        // 7000 replaces the 1000 just set, and the list closes up around it: it lands between 6400
        // and 12800, at index 4.
        slider->valueInterface()->setCurrentValue(7000);
        QCOMPARE(w.settingsWrites(), 2);
        QCOMPARE(w.mouseLevels(), (QList<int>{800, 1600, 3200, 6400, 7000, 12800}));
        QCOMPARE(w.mouseIndex(), 4);

        // A level that is not current cannot be changed this way: it offers no value to set, and
        // its actions do nothing.
        QAccessibleInterface *other = QAccessible::queryAccessibleInterface(w.page->shownLevels()[0]->field());
        QVERIFY(!other->valueInterface());
        for (const QString &action :
             {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()})
            other->actionInterface()->doAction(action);
        QCOMPARE(w.page->shownLevels()[0]->field()->value(), 800);
        QCOMPARE(w.settingsWrites(), 2);
    }

    // The levels as a named group; the current level's field is the one that can be changed, the
    // others are named by their place, read-only and offer no stepping. Selecting another level
    // moves that between the fields.
    void levelsToAssistiveTechnology() {
        DpiWorld w;
        QVERIFY(w.connected);
        const QList<DpiLevel *> levels = w.page->shownLevels();
        // The group is the widget the levels sit in, so it is reached through the parent of any
        // one of them.
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(levels[0]->parentWidget());
        QVERIFY(group);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), QStringLiteral("DPI levels"));

        // A failed check leaves only this lambda, not the test; the failure is still recorded.
        const auto check = [&](int current) {
            for (int i = 0; i < levels.size(); ++i) {
                // Asked afresh each time: a field's interface is remade when it becomes (read-only) or stops.
                QAccessibleInterface *field = QAccessible::queryAccessibleInterface(levels[i]->field());
                QVERIFY(field);
                QCOMPARE(field->role(), QAccessible::SpinBox);
                // A field may have no action interface at all, which counts as offering no
                // actions.
                const QStringList actions =
                    field->actionInterface() ? field->actionInterface()->actionNames() : QStringList();
                if (i == current) {
                    QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Current DPI"));
                    QVERIFY(!field->state().readOnly);
                    QVERIFY(field->valueInterface());
                } else {
                    QCOMPARE(field->text(QAccessible::Name), QStringLiteral("DPI level %1").arg(i + 1));
                    QVERIFY(field->state().readOnly);
                    QVERIFY2(actions.isEmpty(), qPrintable(actions.join(QLatin1Char(','))));
                    QVERIFY(!field->valueInterface());
                    // A read-only field must still tell its value as text, although it has no
                    // value interface. The factory levels serve as reference because this test
                    // commits no value.
                    QCOMPARE(field->text(QAccessible::Value), QString::number(kFactoryLevels[i]));
                }
            }
        };
        check(2);
        levels[0]->radio()->click();
        QCOMPARE(w.page->current(), 0);
        check(0);
        QCOMPARE(w.mouseIndex(), 0);
    }

    void keyboardSteps() {
        DpiWorld w;
        QVERIFY(w.connected);
        // One key press is one step of 50 and one write: 2400 becomes 2450, still below 3200, so
        // its index stays 2.
        QTest::keyClick(w.page->slider(), Qt::Key_Right);
        QCOMPARE(w.settingsWrites(), 1);
        QCOMPARE(w.mouseLevels()[2], 2450);
        // A widget gets the keyboard focus only in an active window, and the arrow key below needs
        // the radio button focused.
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QRadioButton *radio = w.page->shownLevels()[2]->radio();
        radio->setFocus(Qt::TabFocusReason);
        // Within a group of radio buttons the arrow key selects the previous one, which counts as
        // choosing that level and writes once more.
        QTest::keyClick(radio, Qt::Key_Left);
        QCOMPARE(w.page->current(), 1);
        QCOMPARE(w.settingsWrites(), 2);
        QCOMPARE(w.mouseIndex(), 1);
    }

    // The record's count and index as the page shows them.
    void recordShown_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("current");
        // Records out of range are brought into it: at least one level is shown, and the index is
        // held between 0 and the last shown level. Index 7 of 6 becomes 5, and -1 becomes 0.
        QTest::newRow("index past the count") << 6 << 7 << 6 << 5;
        QTest::newRow("no count") << 0 << 0 << 1 << 0;
        QTest::newRow("negative index") << 4 << -1 << 4 << 0;
        QTest::newRow("four levels") << 4 << 3 << 4 << 3;
    }
    void recordShown() {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(int, shown);
        QFETCH(int, current);
        DpiWorld w;
        QVERIFY(w.connected);
        MouseConfig record = *w.context.mouseConfigInfo();
        record.dpi_count = count;
        record.dpi_index = index;
        record.dpi2_value = 0; // keeps the level's value
        // The record goes in first, because raising the flag is what makes the page take over its
        // values. The flag must be down again afterwards, and showing a record must not write it
        // back to the mouse.
        w.context.setMouseConfigInfo(record);
        w.context.setDpiSyncData(true);
        QCOMPARE(w.page->shownLevels().size(), shown);
        QCOMPARE(w.page->current(), current);
        // The 0 given for the second level is passed over, so 1600 is still there.
        QCOMPARE(w.page->levelValues(), kFactoryLevels);
        QVERIFY(!w.context.dpiSyncData());
        QCOMPARE(w.settingsWrites(), 0);
    }

    void madeUpMarks_data() {
        QTest::addColumn<QJsonObject>("configuration");
        QTest::addColumn<QList<int>>("marks");
        // Marks given in the configuration are used as they stand; the rows after this have none,
        // or an empty list, and get marks made up from the range.
        QTest::newRow("own marks") << QJsonObject{{"min", 200}, {"max", 12800}, {"sliderMarks", QJsonArray{200, 6400}}}
                                   << QList<int>{200, 6400};
        // The minimum comes first, then whole thousands and not 200 plus thousands, up to the
        // maximum.
        QTest::newRow("up to 12000") << QJsonObject{{"min", 200}, {"max", 12000}, {"sliderMarks", QJsonArray{}}}
                                     << QList<int>{200,  1000, 2000, 3000,  4000,  5000, 6000,
                                                   7000, 8000, 9000, 10000, 11000, 12000};
        // Above 12000 the marks go in steps of 4000 from the minimum: 200, 4200, 8200, 12200. The
        // next would be 16200, past the range, so the maximum closes the list.
        QTest::newRow("beyond 12000") << QJsonObject{{"min", 200}, {"max", 12800}}
                                      << QList<int>{200, 4200, 8200, 12200, 12800};
        // Here the fourth step is the maximum itself, which must not be listed twice.
        QTest::newRow("last step on the maximum")
            << QJsonObject{{"min", 0}, {"max", 16000}} << QList<int>{0, 4000, 8000, 12000, 16000};
    }
    void madeUpMarks() {
        QFETCH(QJsonObject, configuration);
        QFETCH(QList<int>, marks);
        QCOMPARE(DpiPage::marksFor(configuration), marks);
    }

    // Numbers 30 px wide, 4 px apart at least on a line: the line each takes, or none when two
    // lines do not hold them.
    void markLines_data() {
        QTest::addColumn<QList<int>>("centres");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("room for one line") << QList<int>{20, 60, 100} << QList<int>{0, 0, 0};
        // The number at 20 covers 5 to 35 and the one at 40 begins at 25, so it moves to the
        // second line. At 60 it begins at 45, clear of 35 plus the gap of 4, and returns to the
        // first.
        QTest::newRow("neighbours overlap: staggered") << QList<int>{20, 40, 60, 80} << QList<int>{0, 1, 0, 1};
        QTest::newRow("back on the first line when it has room")
            << QList<int>{20, 40, 100, 140} << QList<int>{0, 1, 0, 0};
        // The number at 40 begins at 25, while the first line is taken up to 35 and the second up
        // to 45. One number without a place empties the whole result, not just its own entry.
        QTest::newRow("three in each other's way") << QList<int>{20, 30, 40} << QList<int>{};
        // Centred on 0 or 200, a number would stick out by 15 px, so these two are moved to cover
        // 0 to 30 and 170 to 200. The one at 30 begins at 15 and has to take the second line.
        QTest::newRow("kept inside the slider's ends") << QList<int>{0, 30, 200} << QList<int>{0, 1, 0};
    }
    void markLines() {
        QFETCH(QList<int>, centres);
        QFETCH(QList<int>, lines);
        QCOMPARE(DpiSlider::markLines(centres, QList<int>(centres.size(), 30), 4, 200), lines);
    }

    // Every mark has its number at every width the layout may give the slider, from its least width
    // up: the product's marks (200, 1000 ... 11000, 12800) and the made-up ones up to 12000, none
    // overlapping another on its line.
    void everyMarkNumbered_data() {
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<int>("max");
        QTest::newRow("the product's") << QList<int>{200,  1000, 2000, 3000,  4000,  5000, 6000,
                                                     7000, 8000, 9000, 10000, 11000, 12800}
                                       << 12800;
        QTest::newRow("made up") << DpiPage::marksFor(QJsonObject{{"min", 200}, {"max", 12000}}) << 12000;
    }
    void everyMarkNumbered() {
        QFETCH(QList<int>, marks);
        QFETCH(int, max);
        DpiSlider slider;
        slider.setRange(200, max);
        slider.setMarks(marks);
        // Samples the widths in steps of 7 px, beginning with the least one, where room is
        // tightest.
        for (int width = slider.minimumSizeHint().width(); width <= DpiSlider::kPreferredWidth; width += 7) {
            slider.resize(width, slider.sizeHint().height());
            const QList<QRect> numbers = slider.markRects();
            // Compared before the loops, since an empty list would pass them without a single
            // check.
            QCOMPARE(numbers.size(), marks.size());
            for (qsizetype i = 0; i < numbers.size(); ++i) {
                QVERIFY(slider.rect().contains(numbers[i]));
                for (qsizetype j = i + 1; j < numbers.size(); ++j)
                    QVERIFY2(!numbers[i].intersects(numbers[j]),
                             qPrintable(QStringLiteral("%1 and %2 at %3 px").arg(marks[i]).arg(marks[j]).arg(width)));
            }
        }
    }

    // A new definition replaces the levels and the range without writing; the next record puts its
    // values back.
    void newDefinition() {
        DpiWorld w;
        QVERIFY(w.connected);
        QJsonArray groups;
        // Two groups in place of six, with 500 and 1000, values the mouse does not hold, so it is
        // plain whether a level comes from the definition or from the record.
        for (int i = 0; i < 2; ++i)
            groups << QJsonObject{{"key", QString::number(i)},
                                  {"dpiIndex", i},
                                  {"dpiValue", 500 * (i + 1)},
                                  {"dpiColor", "#ff0000"},
                                  {"dpiBgColor", "#ff00001a"}};
        w.context.setMouseDPIGroups(groups);
        w.context.setMouseDPIInfo(QJsonObject{{"min", 100}, {"max", 16000}, {"dpi_step", 100}});
        QCOMPARE(w.page->levelValues(), (QList<int>{500, 1000}));
        // Made up from the new range: 100 and steps of 4000 up to 12100; 16100 would be past the
        // end, so 16000 is last.
        QCOMPARE(w.page->marks(), (QList<int>{100, 4100, 8100, 12100, 16000}));
        QCOMPARE(w.page->slider()->maximum(), 16000);
        QCOMPARE(w.page->slider()->singleStep(), 100);
        QCOMPARE(w.settingsWrites(), 0);
        // Asks the page to take over the record again. With only two levels defined, it uses just
        // the first two of the six values.
        w.context.setDpiSyncData(true);
        QCOMPARE(w.page->levelValues(), (QList<int>{800, 1600}));

        w.context.setMouseDPIGroups({});
        // With no groups a label stands in for the levels. isVisibleTo() asks only about the
        // widgets up to the window, so the result does not depend on the window being on screen.
        QVERIFY(w.page->findChild<QLabel *>(QStringLiteral("noDpiGroups"))->isVisibleTo(&w.window));
        QVERIFY(w.page->shownLevels().isEmpty());
    }

    // Without a mouse the display still changes, and nothing is stored.
    void withoutMouse() {
        DpiWorld w;
        QVERIFY(w.connected);
        const MouseConfig stored = w.storedConfig();
        w.context.disconnectMouse();
        // Has to be announced before the commit that logs it. It is also a check: the test fails
        // if the warning never comes, that is, if the update is not skipped.
        QTest::ignoreMessage(QtWarningMsg, "connectedMouse is null, updateMouseConfigData skipped.");
        type(w.currentField(), QStringLiteral("5000"));
        QTest::keyClick(w.currentField(), Qt::Key_Return);
        QCOMPARE(w.page->levelValues(), (QList<int>{800, 1600, 3200, 5000, 6400, 12800}));
        QCOMPARE(w.storedConfig(), stored);
        // Read from the virtual mouse itself and not through the context, so it still works after
        // disconnecting.
        QCOMPARE(w.mouseLevels(), kFactoryLevels);
    }

    void texts() {
        DpiWorld w;
        QVERIFY(w.connected);
        QCOMPARE(w.page->restoreButton()->text(), QStringLiteral("Restore default settings"));
        QCOMPARE(w.page->shownLevels()[2]->radio()->text(), QStringLiteral("Current DPI"));
        // Only the current level's radio button carries a text; the others have none.
        QCOMPARE(w.page->shownLevels()[1]->radio()->text(), QString());
        // The page stays open while the language changes, so its existing widgets have to take the
        // new texts.
        w.env.language.changeLanguage(QStringLiteral("ru_RU"));
        QCOMPARE(w.page->restoreButton()->text(), w.env.language.t(QStringLiteral("restDefaultSetting")));
        // Compared with the Russian text itself: the check before it would also pass if the lookup
        // returned the same wrong text to both sides.
        QCOMPARE(w.page->shownLevels()[2]->radio()->text(), QStringLiteral("Текущий DPI"));
        QVERIFY(w.page->findChild<QLabel *>(QStringLiteral("dpiTips"))->text().startsWith(QStringLiteral("Совет: ")));
    }
};

// Supplies main() with the QApplication that initTestCase() casts to. The moc output is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(DpiPageTest)
#include "test_dpipage.moc"
