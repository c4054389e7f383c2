/*
 * Runs Qt Test checks on the MouseRules functions: the ranges a setting may hold and its place in
 * a write can carry, DPI limits, polling rates, factory button actions, connection mode and macro
 * event texts. Where a slot has a partner ending in _data, Qt calls the partner first to fill a
 * table, then runs the slot once per row, and QFETCH reads the columns by name. Two checks go
 * beyond fixed tables: one loads the definitions in the product catalog, the other compares the
 * rules with the state of a newly built virtual mouse.
 */
#include "device/ProductCatalog.h"
#include "device/virtual/MouseFirmware.h"
#include "protocol/MouseRules.h"

#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace kv20;

namespace {

using Range = MouseRules::Range;
// Passed to settingsRange as the product's own limits, so the DPI level row must give back exactly
// these two numbers.
constexpr Range kProductDpi{200, 26000};

} // namespace

// Lets Qt's meta-type system carry the optional as a test column. The macro has to stand outside
// any namespace, hence the full name.
Q_DECLARE_METATYPE(std::optional<kv20::MouseRules::Range>)

class TestMouseRules : public QObject {
    Q_OBJECT
private slots:
    // What a settings field may hold as the product allows it; the current level among the levels
    // in use.
    void settingsRange_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("levels");
        // Values streamed into a row must match the column's type exactly, so each range is
        // wrapped in std::optional and the empty case is spelled out as std::optional<Range>().
        QTest::addColumn<std::optional<Range>>("expected");
        const int all = MouseRules::kMaxDpiLevels;
        QTest::newRow("rate codes") << "report_rate" << all << std::optional(Range{0, 3});
        QTest::newRow("a DPI level, the product's range") << "dpi4_value" << all << std::optional(kProductDpi);
        QTest::newRow("level count") << "dpi_count" << all << std::optional(Range{1, 6});
        QTest::newRow("dpi_flag, kept in the profile") << "dpi_flag" << all << std::optional(Range{1, 6});
        QTest::newRow("current level of six") << "dpi_index" << all << std::optional(Range{0, 5});
        // Levels count from zero, so the upper bound is the levels in use minus one: 3 levels give
        // 0 to 2, and six give 0 to 5.
        QTest::newRow("current level of three") << "dpi_index" << 3 << std::optional(Range{0, 2});
        QTest::newRow("shared byte, high half") << "wakeup_flag" << all << std::optional(Range{0, 15});
        QTest::newRow("shared byte, low half") << "move_light_flag" << all << std::optional(Range{0, 15});
        QTest::newRow("a byte") << "lod_value" << all << std::optional(Range{0, 255});
        QTest::newRow("no such field") << "dpi7_value" << all << std::optional<Range>();
    }
    void settingsRange() {
        QFETCH(QString, field);
        QFETCH(int, levels);
        QFETCH(std::optional<Range>, expected);
        QCOMPARE(MouseRules::settingsRange(field, kProductDpi, levels), expected);
    }

    // What each field's place in the settings write carries, whatever the product allows.
    void wireRange_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<std::optional<Range>>("expected");
        // One is added before the value goes into a byte, so the byte's 0 to 255 shifts down: -1
        // is sent as 0 and 254 as 255. This is wider than the 0 to 3 that settingsRange allows for
        // the same field.
        QTest::newRow("rate code, sent plus 1") << "report_rate" << std::optional(Range{-1, 254});
        QTest::newRow("level, sent plus 1") << "dpi_index" << std::optional(Range{-1, 254});
        QTest::newRow("DPI value, two bytes") << "dpi1_value" << std::optional(Range{0, 0xFFFF});
        QTest::newRow("four bits") << "move_light_flag" << std::optional(Range{0, 15});
        QTest::newRow("a byte") << "light_mode" << std::optional(Range{0, 255});
        // The same field has a settings range of 1 to 6, yet no place in the settings write, so
        // the two lookups must differ here.
        QTest::newRow("not carried") << "dpi_flag" << std::optional<Range>();
        QTest::newRow("no such field") << "volume" << std::optional<Range>();
    }
    void wireRange() {
        QFETCH(QString, field);
        QFETCH(std::optional<Range>, expected);
        QCOMPARE(MouseRules::wireRange(field), expected);
    }

    void dpiRange_data() {
        QTest::addColumn<QJsonObject>("dpiConfig");
        QTest::addColumn<Range>("expected");
        QTest::newRow("the definition's") << QJsonObject{{"min", 100}, {"max", 16000}} << Range{100, 16000};
        // An object without min and max falls back to the default range.
        QTest::newRow("none given") << QJsonObject() << MouseRules::kDefaultDpiRange;
    }
    void dpiRange() {
        QFETCH(QJsonObject, dpiConfig);
        QFETCH(Range, expected);
        QCOMPARE(MouseRules::dpiRange(dpiConfig), expected);
    }

    // Every product's definition lists a rate for each record code, in Hz.
    void pollingRatesOfEveryProduct() {
        QSet<QString> files;
        for (const CatalogEntry &entry : ProductCatalog::products()) {
            // Several catalog entries may name the same definition file; each file is loaded and
            // checked once.
            if (files.contains(entry.configFile))
                continue;
            files.insert(entry.configFile);
            const auto definition = ProductCatalog::loadDeviceDefinition(entry);
            // QVERIFY2 leaves the function on failure, so value() below is reached only for a
            // definition that loaded.
            QVERIFY2(definition.ok(), qPrintable(entry.configFile));
            const QList<int> rates = MouseRules::pollingRates(definition.value()->reportRate);
            // The extra parentheses keep the preprocessor from splitting the braced list at its
            // commas.
            QCOMPARE(rates, (QList<int>{125, 250, 500, 1000}));
            // Codes start at 0, so four rates go with a highest code of 3.
            QCOMPARE(rates.size(), MouseRules::kMaxReportRate + 1);
            QCOMPARE(rates.last(), MouseRules::kWiredPollingRate);
        }
        // With no products the loop would check nothing and still pass.
        QVERIFY(!files.isEmpty());
    }

    // What the virtual mouse holds out of the factory is what the rules name for each button.
    void factoryActionIsWhatTheMouseStartsWith() {
        MouseFirmware firmware;
        const auto &held = firmware.keySlots;
        for (int button = 0; button < wire::kButtons; ++button) {
            const auto action = MouseRules::factoryAction(button);
            QVERIFY(action);
            // Slots lie one after another, so a button's four action bytes start at its index
            // times the slot size.
            const int at = wire::kKeySlotSize * button;
            QCOMPARE(*action, (KeyAction{held[at], held[at + 1], held[at + 2], held[at + 3]}));
            QVERIFY(!MouseRules::factoryNameKey(button).isEmpty());
        }
        // The loop only shows that rules and virtual mouse agree; these fixed values also catch
        // both changing together.
        QCOMPARE(*MouseRules::factoryAction(0), (KeyAction{wire::keyType::kMouseButton, 1, 0, 0}));
        QCOMPARE(*MouseRules::factoryAction(5), (KeyAction{wire::keyType::kMouseFunction, 85, 0, 0}));
        // One step past either end of the button range gives an empty optional, and past the upper
        // end an empty name key.
        QVERIFY(!MouseRules::factoryAction(-1));
        QVERIFY(!MouseRules::factoryAction(wire::kButtons));
        QVERIFY(MouseRules::factoryNameKey(wire::kButtons).isEmpty());
    }

    void connection_data() {
        QTest::addColumn<int>("vendorId");
        QTest::addColumn<int>("chargeFlag");
        QTest::addColumn<bool>("wired");
        QTest::addColumn<bool>("charging");
        // A cable connection counts as charging even when the flag is 0. Over the receiver the
        // flag decides, and only 1 of the values tried means charging.
        QTest::newRow("cable, flag clear") << wire::kCableVendorId << 0 << true << true;
        QTest::newRow("receiver, flag clear") << wire::kReceiverVendorId << 0 << false << false;
        QTest::newRow("receiver, charging") << wire::kReceiverVendorId << 1 << false << true;
        QTest::newRow("receiver, another flag") << wire::kReceiverVendorId << 2 << false << false;
    }
    void connection() {
        QFETCH(int, vendorId);
        QFETCH(int, chargeFlag);
        QFETCH(bool, wired);
        QFETCH(bool, charging);
        const QString mode = MouseRules::connectMode(vendorId);
        // The mode text is itself the input to isWired and isCharging, so a change of wording in
        // connectMode must be matched there.
        QCOMPARE(mode, wired ? QStringLiteral("有线连接") : QStringLiteral("2.4G连接"));
        QCOMPARE(MouseRules::isWired(mode), wired);
        QCOMPARE(MouseRules::isCharging(chargeFlag, mode), charging);
    }

    // The press and release texts are stored in every macro: a key event's and a button's differ,
    // and press or release is told from the text alone.
    void macroEventActions_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("release");
        QTest::addColumn<bool>("button");
        QTest::newRow("key") << MouseRules::kKeyEvent << "keydown"
                             << "keyup" << false;
        QTest::newRow("mouse button") << MouseRules::kButtonEvent << "mousedown"
                                      << "mouseup" << true;
    }
    void macroEventActions() {
        QFETCH(int, kind);
        QFETCH(QString, press);
        QFETCH(QString, release);
        QFETCH(bool, button);
        QCOMPARE(MouseRules::pressAction(kind), press);
        QCOMPARE(MouseRules::releaseAction(kind), release);
        QVERIFY(MouseRules::isPressAction(press));
        QVERIFY(!MouseRules::isPressAction(release));
        QCOMPARE(MouseRules::isButtonAction(press), button);
        QCOMPARE(MouseRules::isButtonAction(release), button);
    }
    // A false isPressAction does not by itself mean a release: a pause's "time" and an empty text
    // give false too.
    void pauseActionsAreNoPress() {
        for (const QString &action : {QString(), QStringLiteral("time")}) {
            QVERIFY(!MouseRules::isPressAction(action));
            QVERIFY(!MouseRules::isButtonAction(action));
        }
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestMouseRules)
#include "test_mouserules.moc"
