// The DPI levels' rules without a page or a mouse: where a commit lands and how the levels sort,
// what a record, a definition and the defaults leave, and which record fields each change writes.
#include "context/DpiLevels.h"
#include "protocol/MouseRules.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace kv20;

namespace {

// Ascending and inside the product's 200 to 12800, so a commit that replaces one of these values
// makes it plain where the new value has to sort in.
const QList<int> kFactory{800, 1600, 2400, 3200, 6400, 12800};
// The default count of 6 matches the factory list, and the default selection 2 is zero-based, so
// it means 2400. Tests that need another range or a missing part pass their own configuration
// instead.
const QJsonObject kProduct{{"min", 200}, {"max", 12800}, {"dpi_step", 50}, {"defaultCount", 6}, {"defaultSelected", 2}};

// Builds the definition's level array from plain values, with the list position as both the text
// key and the number index. Each entry gets the same colours, since the tests that use it look at
// values; levelColours() builds its own entries to check colour parsing.
QJsonArray groupsOf(const QList<int> &values) {
    QJsonArray groups;
    for (int i = 0; i < values.size(); ++i)
        groups << QJsonObject{{"key", QString::number(i)},
                              {"dpiIndex", i},
                              {"dpiValue", values[i]},
                              {"dpiColor", "#ff0000"},
                              {"dpiBgColor", "#ff00001a"}};
    return groups;
}

// Starts from a blank configuration so that just the count, the index and the six values differ
// from it. The count and index are stored unchecked, which lets takeRecord_data() pass an index of
// 7 or -1.
MouseConfig recordOf(int count, int index, const QList<int> &values) {
    MouseConfig r = MouseConfig::blank();
    r.dpi_count = count;
    r.dpi_index = index;
    // The six values are separate members of the record rather than an array, so pointers to
    // members let one loop fill them in level order.
    std::optional<int> MouseConfig::*fields[] = {&MouseConfig::dpi1_value, &MouseConfig::dpi2_value,
                                                 &MouseConfig::dpi3_value, &MouseConfig::dpi4_value,
                                                 &MouseConfig::dpi5_value, &MouseConfig::dpi6_value};
    // QList::value() gives 0 past the end of the list, so a short or empty list stores zeros, not
    // empty optionals. The levels read a 0 as "keep your own value": recordOf(2, 0, {}) therefore
    // changes the count and index but no DPI value.
    for (int i = 0; i < 6; ++i)
        r.*fields[i] = values.value(i);
    return r;
}

// The product's levels, then a record with `count` levels, `index` current and `values`.
DpiLevels levelsHolding(int count, int index, const QList<int> &values, const QJsonObject &configuration = kProduct) {
    DpiLevels levels;
    // The definition goes in first because it creates the levels that the record's values then
    // replace. Where the record holds 0, the factory value set here is what remains.
    levels.takeDefinition(groupsOf(kFactory), configuration);
    levels.takeRecord(recordOf(count, index, values));
    return levels;
}

// Used both as an input to commit() and as the mark for text that typedNumber() cannot read.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, which supplies its rows. The tests build their own DpiLevels, so no state passes from one
// to the next.
class DpiLevelsTest : public QObject {
    Q_OBJECT

private slots:
    void commit_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<double>("value");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<int>("current");
        const QList<int> f = kFactory;
        // The value replaces the current level before sorting: 2400 at index 2 becomes 1250, which
        // then moves ahead of 1600, and the current index follows it from 2 to 1.
        QTest::newRow("rounded up to the step")
            << 6 << 2 << f << 1234.0 << QList<int>{800, 1250, 1600, 3200, 6400, 12800} << 1;
        QTest::newRow("below the range") << 6 << 2 << f << 50.0 << QList<int>{200, 800, 1600, 3200, 6400, 12800} << 0;
        // 13000 is cut to 12800, which the last level already holds. The duplicate is kept, and
        // the current index is the first of the two, 4 rather than 5.
        QTest::newRow("above the range") << 6 << 2 << f << 13000.0 << QList<int>{800, 1600, 3200, 6400, 12800, 12800}
                                         << 4;
        // A value that is not a number lands on the minimum, 200, and so sorts to the front.
        QTest::newRow("not a number") << 6 << 2 << f << kNaN << QList<int>{200, 800, 1600, 3200, 6400, 12800} << 0;
        QTest::newRow("infinite") << 6 << 2 << f << std::numeric_limits<double>::infinity()
                                  << QList<int>{800, 1600, 3200, 6400, 12800, 12800} << 4;
        // Level 0 turns from 800 into 2400 and meets the 2400 already there. Both stay, and the
        // current index names the first of the pair.
        QTest::newRow("equal to another level")
            << 6 << 0 << f << 2400.0 << QList<int>{1600, 2400, 2400, 3200, 6400, 12800} << 1;
        // With a count of 4, sorting covers the first four levels. 3200 becomes 1100 and moves to
        // index 1, while the hidden 1000 and 1200 keep their places although they are smaller than
        // levels before them.
        QTest::newRow("hidden levels kept") << 4 << 3 << QList<int>{800, 1600, 2400, 3200, 1000, 1200} << 1100.0
                                            << QList<int>{800, 1100, 1600, 2400, 1000, 1200} << 1;
        // 7000 is larger than the hidden 6400, yet it stays at index 3. Sorting across all six
        // would have moved the current level to index 4, out of the four in use.
        QTest::newRow("current stays shown")
            << 4 << 3 << f << 7000.0 << QList<int>{800, 1600, 2400, 7000, 6400, 12800} << 3;
        // With one level in use there is nothing to sort, so 20000 is cut to 12800 and stays at
        // index 0, ahead of smaller hidden levels.
        QTest::newRow("one level in use")
            << 1 << 0 << f << 20000.0 << QList<int>{12800, 1600, 2400, 3200, 6400, 12800} << 0;
    }
    void commit() {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QList<int>, levels);
        QFETCH(double, value);
        QFETCH(QList<int>, expected);
        QFETCH(int, current);
        DpiLevels l = levelsHolding(count, index, levels);
        // The same two fields are reported in every row, even where the index stays put, as in
        // "current stays shown".
        QCOMPARE(l.commit(value), DpiLevels::Index | DpiLevels::Values);
        QCOMPARE(l.values(), expected);
        QCOMPARE(l.current(), current);
        // Ties the index to the value: the level called current must be the one holding the
        // committed number, not merely a valid position.
        QCOMPARE(l.shownValue(), expected[current]);
        QCOMPARE(l.count(), count);
    }

    // Without levels a commit still shows the stepped value, and names no level.
    void commitWithoutLevels() {
        DpiLevels l;
        l.takeDefinition({}, kProduct);
        // There is no level to store the value in, but the product's range and step still apply,
        // so 1234 is shown as 1250.
        l.commit(1234);
        QCOMPARE(l.shownValue(), 1250);
        QVERIFY(!l.hasCurrent());
        QVERIFY(l.values().isEmpty());
    }

    // The range and the step of a configuration, and what stands in for the parts it lacks.
    void range_data() {
        QTest::addColumn<QJsonObject>("configuration");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("step");
        const MouseRules::Range fallback = MouseRules::kFallbackDpiRange;
        QTest::newRow("the product's") << kProduct << 200 << 12800 << 50;
        QTest::newRow("nothing given") << QJsonObject{{"defaultCount", 6}} << fallback.low << fallback.high
                                       << MouseRules::kFallbackDpiStep;
        // The minimum wins over a smaller maximum, which leaves a range of the single value 800.
        QTest::newRow("maximum below the minimum") << QJsonObject{{"min", 800}, {"max", 400}} << 800 << 800 << 50;
        // A step of 0 cannot divide a range, so 50 is used while the given minimum and maximum
        // stay in force.
        QTest::newRow("no step") << QJsonObject{{"min", 100}, {"max", 16000}, {"dpi_step", 0}} << 100 << 16000 << 50;
        // Numbers written as JSON strings count as absent, so both range ends and the step fall
        // back.
        QTest::newRow("texts are no numbers")
            << QJsonObject{{"min", "100"}, {"max", "16000"}, {"dpi_step", "10"}} << fallback.low << fallback.high << 50;
    }
    void range() {
        QFETCH(QJsonObject, configuration);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, step);
        DpiLevels l;
        QVERIFY(l.takeDefinition(groupsOf(kFactory), configuration));
        QCOMPARE(l.minimum(), min);
        QCOMPARE(l.maximum(), max);
        QCOMPARE(l.step(), step);
        // Overshooting both ends shows that the limits are applied as well as reported: commit()
        // must stop at the maximum and drag() at the minimum. In the 800 to 800 row, 1800 and 700
        // both end at 800.
        l.commit(max + 1000);
        QCOMPARE(l.shownValue(), max);
        l.drag(min - 100);
        QCOMPARE(l.shownValue(), min);
    }

    // The slider is marked only while the configuration gives its range, and only inside it.
    void drawnMarks_data() {
        QTest::addColumn<QJsonObject>("configuration");
        QTest::addColumn<QList<int>>("drawn");
        // 200 and 8000 fall outside 500 to 6000 and are dropped, while 6000, exactly on the
        // maximum, is kept.
        QTest::newRow("inside the range")
            << QJsonObject{{"min", 500}, {"max", 6000}, {"sliderMarks", QJsonArray{200, 1000, 6000, 8000}}}
            << QList<int>{1000, 6000};
        QTest::newRow("no range") << QJsonObject{{"sliderMarks", QJsonArray{200, 1000}}} << QList<int>{};
    }
    void drawnMarks() {
        QFETCH(QJsonObject, configuration);
        QFETCH(QList<int>, drawn);
        DpiLevels l;
        l.takeDefinition(groupsOf(kFactory), configuration);
        QCOMPARE(l.drawnMarks(), drawn);
    }

    // A record's count and current level as the levels take them; a value of 0 or none keeps the
    // level's own.
    void takeRecord_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("shownCount");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("as recorded") << 4 << 1 << QList<int>{400, 500, 600, 700, 900, 1000} << 4 << 1
                                     << QList<int>{400, 500, 600, 700, 900, 1000};
        // An index of 7 with six levels is pulled back to the last one, 5.
        QTest::newRow("index past the count") << 6 << 7 << kFactory << 6 << 5 << kFactory;
        // A recorded count of 0 still shows one level, so there is a current level to display.
        QTest::newRow("no count") << 0 << 0 << kFactory << 1 << 0 << kFactory;
        QTest::newRow("negative index") << 4 << -1 << kFactory << 4 << 0 << kFactory;
        // The second and fourth levels keep the factory's 1600 and 3200. The result 400, 1600,
        // 600, 3200 is not ascending: taking a record leaves the order alone, unlike a commit.
        QTest::newRow("zero keeps the level")
            << 6 << 2 << QList<int>{400, 0, 600, 0, 900, 1000} << 6 << 2 << QList<int>{400, 1600, 600, 3200, 900, 1000};
    }
    void takeRecord() {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QList<int>, values);
        QFETCH(int, shownCount);
        QFETCH(int, current);
        QFETCH(QList<int>, expected);
        DpiLevels l = levelsHolding(count, index, values);
        QCOMPARE(l.shownCount(), shownCount);
        QCOMPARE(l.current(), current);
        QCOMPARE(l.values(), expected);
        QCOMPARE(l.shownValue(), expected[current]);
    }

    // The count follows the definition's defaultCount only until a record has given one.
    void definitionCount() {
        DpiLevels l;
        // An empty configuration is refused and leaves no levels behind, even though the groups
        // are complete.
        QVERIFY(!l.takeDefinition(groupsOf(kFactory), {}));
        QCOMPARE(l.levels().size(), 0);
        QVERIFY(l.takeDefinition(groupsOf(kFactory), QJsonObject{{"min", 200}, {"max", 12800}, {"defaultCount", 4}}));
        QCOMPARE(l.count(), 4);
        // Without a defaultCount, the number of groups decides, here 3.
        QVERIFY(l.takeDefinition(groupsOf({500, 1000, 1500}), QJsonObject{{"min", 200}, {"max", 12800}}));
        QCOMPARE(l.count(), 3);
        l.takeRecord(recordOf(2, 0, {}));
        // The product asks for 6, but the record's 2 stands. The values do come from the new
        // definition.
        QVERIFY(l.takeDefinition(groupsOf(kFactory), kProduct));
        QCOMPARE(l.count(), 2);
        QCOMPARE(l.values(), kFactory);
    }

    // Eight-digit colours here put the alpha last, whereas QColor's own parser expects it first:
    // it would read "#00ff001a" as a fully transparent colour. A six-digit background is opaque.
    void levelColours() {
        const QList<DpiLevels::Level> levels = DpiLevels::levelsOf(
            QJsonArray{QJsonObject{{"dpiValue", 800}, {"dpiColor", "#00ff00"}, {"dpiBgColor", "#00ff001a"}},
                       QJsonObject{{"dpiValue", 1600}, {"dpiColor", "#0000ff"}, {"dpiBgColor", "#0000ff"}}});
        QCOMPARE(levels.size(), 2);
        QCOMPARE(levels[0].color, QColor(0, 255, 0));
        QCOMPARE(levels[0].background, QColor(0, 255, 0, 0x1a));
        QCOMPARE(levels[1].background, QColor(0, 0, 255));
    }

    void restoreDefaults_data() {
        QTest::addColumn<QJsonArray>("groups");
        QTest::addColumn<QJsonObject>("configuration");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("shownValue");
        QTest::newRow("the product's") << groupsOf(kFactory) << kProduct << QString() << 6 << 2 << 2400;
        // A default selection of 9 is limited to the last of the two levels, index 1.
        QTest::newRow("selected past the levels")
            << groupsOf({400, 800}) << QJsonObject{{"min", 200}, {"defaultCount", 2}, {"defaultSelected", 9}}
            << QString() << 2 << 1 << 800;
        // A level without a value is shown as 300, the minimum of the range that restoreDefaults()
        // set up beforehand. The configuration passed in has no range, and no defaultCount either,
        // so the two groups give the count.
        QTest::newRow("a level without value")
            << groupsOf({0, 800}) << QJsonObject{{"defaultSelected", 0}} << QString() << 2 << 0 << 300;
        // On failure the count 4, the index 1 and the value 500 are those held before the call.
        QTest::newRow("no levels") << QJsonArray() << kProduct
                                   << "mouseDPIGroups is empty or not loaded, cannot reset to defaults." << 4 << 1
                                   << 500;
        QTest::newRow("no configuration") << groupsOf(kFactory) << QJsonObject()
                                          << "mouseDPIInfo is not loaded, cannot reset to defaults." << 4 << 1 << 500;
    }
    void restoreDefaults() {
        QFETCH(QJsonArray, groups);
        QFETCH(QJsonObject, configuration);
        QFETCH(QString, problem);
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(int, shownValue);
        // The range in use stays the one of the definition last taken.
        DpiLevels l = levelsHolding(4, 1, {400, 500, 600, 700, 900, 1000}, QJsonObject{{"min", 300}, {"max", 9000}});
        // Taken before the call, so a refused restore can be shown to have left the values
        // untouched.
        const QList<int> before = l.values();
        QCOMPARE(l.restoreDefaults(groups, configuration), problem);
        QCOMPARE(l.count(), count);
        QCOMPARE(l.current(), current);
        QCOMPARE(l.shownValue(), shownValue);
        if (problem.isEmpty()) {
            QCOMPARE(l.levels(), DpiLevels::levelsOf(groups));
        } else {
            QCOMPARE(l.values(), before);
        }
    }

    // Each change writes its fields into the record and passes every other field on.
    void writtenInto_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("values");
        const QList<int> recorded{400, 500, 600, 700, 900, 1000};
        QTest::newRow("select") << 0 << 3 << 4 << recorded;
        // 630 becomes 650 and stays between 500 and 700, so the index remains 2.
        QTest::newRow("commit") << 1 << 2 << 4 << QList<int>{400, 500, 650, 700, 900, 1000};
        QTest::newRow("restore") << 2 << 2 << 6 << kFactory;
    }
    void writtenInto() {
        QFETCH(int, change);
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(QList<int>, values);
        MouseConfig record = recordOf(4, 1, {400, 500, 600, 700, 900, 1000});
        // These two fields have nothing to do with DPI; non-blank values show that they pass
        // through unchanged.
        record.light_mode = 3;
        record.report_rate = 2;
        DpiLevels l = levelsHolding(4, 1, {400, 500, 600, 700, 900, 1000});
        // The levels differ from the record where a record of 0 kept the level's own value.
        record.dpi5_value = 0;
        DpiLevels::Fields fields;
        if (change == 0) {
            fields = l.select(3);
        } else if (change == 1) {
            // The fields select() reports are dropped, since the commit that follows reports the
            // index again along with the values.
            l.select(2);
            fields = l.commit(630);
        } else {
            l.restoreDefaults(groupsOf(kFactory), kProduct);
            // restoreDefaults() returns a problem text rather than fields, so the set is put
            // together here. It includes the count, which goes from 4 to 6.
            fields = DpiLevels::Index | DpiLevels::Count | DpiLevels::Values;
        }
        const MouseConfig written = l.writtenInto(record, fields);
        // The row's fifth value is also right for a commit: it writes the values, so the 900 held
        // by the levels replaces the record's 0.
        MouseConfig expected = recordOf(count, index, values);
        expected.light_mode = 3;
        expected.report_rate = 2;
        if (change == 0)
            expected.dpi5_value = 0; // a choice of level writes no values
        // Comparing the JSON text covers the whole record at once, so a stray change to another
        // field fails too.
        QCOMPARE(written.toJsonText(), expected.toJsonText());
    }

    // The mouse's own DPI button names the level; nothing follows while there are no levels.
    void followMouse() {
        DpiLevels l = levelsHolding(6, 2, kFactory);
        QVERIFY(l.followMouse(4));
        QCOMPARE(l.current(), 4);
        QCOMPARE(l.shownValue(), 6400);
        // An index past the six levels is still accepted, but the value shown is then the
        // missing-value constant instead of that of a neighbouring level.
        QVERIFY(l.followMouse(9));
        QCOMPARE(l.shownValue(), DpiLevels::kMissingValue);
        DpiLevels empty;
        QVERIFY(!empty.followMouse(1));
        QCOMPARE(empty.current(), 0);
    }

    void typedNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        // Blank text reads as 0, not as an error.
        QTest::newRow("blank") << "  " << 0.0;
        QTest::newRow("integer") << "1234" << 1234.0;
        QTest::newRow("signed fraction") << "-.5" << -0.5;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        // Overflow keeps its sign and becomes an infinity rather than unreadable text;
        // commit_data() shows how a positive infinity ends at the maximum.
        QTest::newRow("beyond a double") << "-1e999" << -std::numeric_limits<double>::infinity();
        QTest::newRow("letters") << "12a" << kNaN;
        // The decimal separator is a point whatever the locale, so "1,5" is refused whole and not
        // read as 1.
        QTest::newRow("local comma") << "1,5" << kNaN;
    }
    void typedNumber() {
        QFETCH(QString, text);
        QFETCH(double, number);
        const double read = DpiLevels::typedNumber(text);
        // NaN is unequal even to itself, so these rows check for the kind of result instead of
        // comparing values.
        if (std::isnan(number))
            QVERIFY(std::isnan(read));
        else
            QCOMPARE(read, number);
    }
};

// The main function it generates needs no display. The moc file comes after it because the
// Q_OBJECT class is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(DpiLevelsTest)
#include "test_dpilevels.moc"
