// What the device context says a change touched: the fields of the settings record, the buttons of
// the key list. The pages redraw only that, so a change left out here is one they never show.

#include "context/ContextChange.h"
#include "context/ContextRig.h"
#include "support/VirtualMouseFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace kv20;
using namespace kv20::test;

// QTest carries the columns of a data table as QVariant, so addColumn and QFETCH need this type
// registered. The macro has to stand outside any namespace and ahead of the first use.
Q_DECLARE_METATYPE(std::optional<kv20::MouseConfig>)

namespace {

// The names come out in the order of MouseConfig::fields(), not in the order the edits were made,
// so a row that expects several fields must list them in that order.
QStringList touchedFields(const ContextChange &change) {
    QStringList names;
    for (const MouseConfig::Field &field : MouseConfig::fields())
        if (change.touches(field.member))
            names << QLatin1String(field.name);
    return names;
}

// The starting record of the settings rows. A row must set a value other than the one given here
// (report_rate 3, dpi_index 1, scroll_flag 0), or nothing differs and no field is reported.
MouseConfig record() {
    MouseConfig c = MouseConfig::blank();
    c.report_rate = 3;
    c.dpi_index = 1;
    c.dpi2_value = 1600;
    c.scroll_flag = 0;
    return c;
}

// Each call edits a new record(), so rows do not build on one another. The function must take its
// argument by reference; an edit made to a copy would be lost.
template <typename Fn> MouseConfig changed(Fn fn) {
    MouseConfig c = record();
    fn(c);
    return c;
}

MouseKey button(int index, const char *name, int code1) {
    MouseKey k;
    k.index = index;
    k.keyValue = index + 1;
    k.keyName = QLatin1String(name);
    k.action = KeyAction{32, code1, 0, 0};
    return k;
}

// The list before the change in every keyButtons row. Each button's index equals its position,
// which lets the expected numbers be read either way.
const QList<MouseKey> kButtons{button(0, "left", 1), button(1, "right", 2), button(2, "middle", 4),
                               button(3, "back", 8)};

} // namespace

class TestContextChange : public QObject {
    Q_OBJECT
private slots:
    void settingsFields_data() {
        QTest::addColumn<std::optional<MouseConfig>>("before");
        QTest::addColumn<std::optional<MouseConfig>>("after");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("dpiLevels");
        // Taken from the field table itself, so a field added there is expected in the last two
        // rows without an edit here.
        const QStringList all = [] {
            QStringList names;
            for (const MouseConfig::Field &field : MouseConfig::fields())
                names << QLatin1String(field.name);
            return names;
        }();
        QTest::newRow("same record") << std::optional(record()) << std::optional(record()) << QStringList{} << false;
        QTest::newRow("rate") << std::optional(record()) << std::optional(changed([](auto &c) { c.report_rate = 0; }))
                              << QStringList{QStringLiteral("report_rate")} << false;
        QTest::newRow("one level's value")
            << std::optional(record()) << std::optional(changed([](auto &c) { c.dpi6_value = 26000; }))
            << QStringList{QStringLiteral("dpi6_value")} << true;
        // Selecting another level counts as touching the DPI levels, although no level's value
        // changes.
        QTest::newRow("the mouse's DPI button")
            << std::optional(record()) << std::optional(changed([](auto &c) { c.dpi_index = 2; }))
            << QStringList{QStringLiteral("dpi_index")} << true;
        QTest::newRow("wheel and lift-off") << std::optional(record()) << std::optional(changed([](auto &c) {
            c.scroll_flag = 1;
            c.lod_value = 2;
        })) << QStringList{QStringLiteral("scroll_flag"), QStringLiteral("lod_value")}
                                            << false;
        // Absent and 0 are different states: a comparison that read a missing value as 0 would
        // report nothing here.
        QTest::newRow("a field that was absent") << std::optional(changed([](auto &c) { c.move_light_flag.reset(); }))
                                                 << std::optional(changed([](auto &c) { c.move_light_flag = 0; }))
                                                 << QStringList{QStringLiteral("move_light_flag")} << false;
        // With no record on one side there is nothing to compare field by field, so every field
        // counts as touched, and the DPI levels with them.
        QTest::newRow("record appears") << std::optional<MouseConfig>() << std::optional(record()) << all << true;
        QTest::newRow("record goes") << std::optional(record()) << std::optional<MouseConfig>() << all << true;
    }
    void settingsFields() {
        QFETCH(std::optional<MouseConfig>, before);
        QFETCH(std::optional<MouseConfig>, after);
        QFETCH(QStringList, fields);
        QFETCH(bool, dpiLevels);
        const ContextChange change = ContextChange::settings(before, after);
        QCOMPARE(change.record(), ContextChange::Record::Settings);
        QCOMPARE(touchedFields(change), fields);
        QCOMPARE(change.touchesDpiLevels(), dpiLevels);
        QVERIFY(change.buttons().isEmpty());
    }

    void keyButtons_data() {
        QTest::addColumn<QList<MouseKey>>("after");
        QTest::addColumn<QList<int>>("buttons");
        QTest::addColumn<bool>("resized");
        QList<MouseKey> reassigned = kButtons;
        reassigned[2].action = KeyAction{48, 233, 0, 0};
        reassigned[2].keyName = QStringLiteral("volumeUp");
        QList<MouseKey> renamed = kButtons;
        renamed[3].keyName = QStringLiteral("Macro one");
        // Buttons 1 and 3 go from codes 2 and 8 to the same code 16. Each is compared with its own
        // former entry, so both are reported and the untouched button 2 between them is not.
        QList<MouseKey> two = kButtons;
        two[1].action.code1 = 16;
        two[3].action.code1 = 16;
        QList<MouseKey> longer = kButtons;
        longer << button(4, "forward", 16);
        QTest::newRow("same list") << kButtons << QList<int>{} << false;
        QTest::newRow("one button") << reassigned << QList<int>{2} << false;
        QTest::newRow("only its name") << renamed << QList<int>{3} << false;
        QTest::newRow("two buttons") << two << QList<int>{1, 3} << false;
        QTest::newRow("one more button") << longer << QList<int>{4} << true;
        // Position 3 exists only in the old list and is still reported, so code that walks
        // buttons() must check each number against the new list's size.
        QTest::newRow("one fewer") << kButtons.mid(0, 3) << QList<int>{3} << true;
        QTest::newRow("emptied") << QList<MouseKey>{} << QList<int>{0, 1, 2, 3} << true;
    }
    void keyButtons() {
        QFETCH(QList<MouseKey>, after);
        QFETCH(QList<int>, buttons);
        QFETCH(bool, resized);
        const ContextChange change = ContextChange::keys(kButtons, after);
        QCOMPARE(change.record(), ContextChange::Record::Keys);
        QCOMPARE(change.buttons(), buttons);
        QCOMPARE(change.resized(), resized);
        QVERIFY(!change.touches(&MouseConfig::report_rate));
        QVERIFY(!change.touchesDpiLevels());
    }

    // Through the virtual mouse: an assignment names its button only, the mouse's DPI button the
    // selected level only, and each change is announced once, after the record's own signal.
    void theContextAnnouncesWhatChanged() {
        VirtualMouseFixture f;
        ContextRig c;
        // Connected before the signals are hooked up, so whatever connecting announces is not
        // counted below.
        QVERIFY(connectMouse(c));
        QList<ContextChange> changes;
        bool recordSignalFirst = true;
        int recordSignals = 0;
        connect(&c.context, &DeviceContext::mouseKeysChanged, this, [&] { ++recordSignals; });
        connect(&c.context, &DeviceContext::mouseConfigInfoChanged, this, [&] { ++recordSignals; });
        connect(&c.context, &DeviceContext::changed, this, [&](const ContextChange &change) {
            // The change being delivered is not yet in the list, hence the + 1: when the second
            // arrives, changes holds 1 and recordSignals must be 2. A record signal that is late,
            // missing or doubled makes this false, and it then stays false.
            recordSignalFirst = recordSignalFirst && recordSignals == changes.size() + 1;
            changes << change;
        });

        auto assigned = c->assignKey(3, KeyAssignment{QStringLiteral("volumeUp"), KeyAction{48, 233, 0, 0}});
        // assignKey returns a variant; std::get below would throw if it held anything but the
        // task.
        QVERIFY(std::holds_alternative<QCoro::Task<Status>>(assigned));
        QVERIFY(await(std::move(std::get<QCoro::Task<Status>>(assigned))).ok());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].record(), ContextChange::Record::Keys);
        QCOMPARE(changes[0].buttons(), QList<int>{3});

        f.device->emitReportNow(f.firmware().pressDpiButton());
        // The press starts at the mouse, so there is no task to await; the event loop runs until
        // the report has come through.
        QTRY_COMPARE(changes.size(), 2);
        QCOMPARE(changes[1].record(), ContextChange::Record::Settings);
        QCOMPARE(touchedFields(changes[1]), QStringList{QStringLiteral("dpi_index")});

        // Copied after the DPI press, so it already holds the new dpi_index. A copy from before
        // would put the old level back, and the change would name two fields.
        MouseConfig slower = *c->mouseConfigInfo();
        slower.report_rate = 1;
        QVERIFY(await(c->updateMouseConfigData(slower)).ok());
        QCOMPARE(changes.size(), 3);
        QCOMPARE(touchedFields(changes[2]), QStringList{QStringLiteral("report_rate")});
        QVERIFY(recordSignalFirst);
    }
};

QTEST_MAIN(TestContextChange)
#include "test_contextchange.moc"
