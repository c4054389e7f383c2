/*
 * Loads the product definitions through ProductCatalog and compares what they hold with values
 * written out here. A product name leads to a catalog entry, the entry names a definition file,
 * and loading gives a shared, parsed definition. That definition is cached for the whole process
 * and the parse counter only grows, so the caching test has to come before anything else loads the
 * same file. The helpers flatten JSON arrays into plain lists, so that one comparison covers the
 * values, their number and their order.
 */
#include "device/ProductCatalog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace kv20;

namespace {

// Keeps an explicit null apart from a number, as the layouts use null for a side that has no
// position. A field that is absent is undefined rather than null in Qt's JSON, so it prints as 0,
// just like a real 0.
QString layoutValue(const QJsonValue &v) {
    return v.isNull() ? QStringLiteral("null") : QString::number(v.toInt());
}

// One layout entry as "name: keyLeft keyRight keyTop | line1 left top width | line2 left top width rotate | dot".
QString layoutRow(const QJsonObject &o) {
    // Every v(...) gives a QString, so the ' ' added after it is appended as text and not summed
    // as a number. A left button with keyLeft null, keyRight 295 and keyTop 12 starts "leftButton:
    // null 295 12 | ".
    auto v = [&](const char *field) { return layoutValue(o.value(QLatin1String(field))); };
    return o.value(QLatin1String("keyName")).toString() + QStringLiteral(": ") + v("keyLeft") + ' ' + v("keyRight") +
           ' ' + v("keyTop") + QStringLiteral(" | ") + v("line1Left") + ' ' + v("line1Top") + ' ' + v("line1Width") +
           QStringLiteral(" | ") + v("line2Left") + ' ' + v("line2Top") + ' ' + v("line2Width") + ' ' +
           v("line2Rotate") + QStringLiteral(" | ") + v("keyDotLeft") + ' ' + v("keyDotTop");
}

// Rows keep the order of the array, so swapped entries fail the comparison even when their
// contents are right.
QStringList layoutRows(const QJsonArray &layout) {
    QStringList rows;
    for (const auto &entry : layout)
        rows.append(layoutRow(entry.toObject()));
    return rows;
}

// An element that is not a number turns into 0, so it shows up only where the expected value is
// not 0.
QList<int> ints(const QJsonArray &array) {
    QList<int> list;
    for (const auto &v : array)
        list.append(v.toInt());
    return list;
}

// Collects one number from each object. A missing field reads as 0, so an expected 0 is also met
// by an entry without that field, while the length of the list still gives the number of entries.
QList<int> field(const QJsonArray &objects, const char *name) {
    QList<int> list;
    for (const auto &o : objects)
        list.append(o.toObject().value(QLatin1String(name)).toInt());
    return list;
}

// A value that is not a JSON string reads as an empty string. Comparing the dpi "key" fields with
// "0" to "5" therefore also proves that they are stored as text and not as numbers.
QStringList textField(const QJsonArray &objects, const char *name) {
    QStringList list;
    for (const auto &o : objects)
        list.append(o.toObject().value(QLatin1String(name)).toString());
    return list;
}

// These three callouts are the same in both definition files; the rows spell out only the ones
// that differ.
const QString kLeft = QStringLiteral("leftButton: null 295 12 | -43 32 44 | -4 48 76 26 | 68 62");
const QString kRight = QStringLiteral("rightButton: 290 null 12 | 245 32 44 | 173 49 76 -26 | 173 62");
const QString kMiddle = QStringLiteral("middleButton: 290 null 75 | 130 95 160 | 230 100 0 0 | 125 90");

} // namespace

class TestProductCatalog : public QObject {
    Q_OBJECT
private slots:
    // First: it watches the parse counter from a cold cache.
    void definitionIsParsedOnce();
    void findProduct_data();
    void findProduct();
    void missingDefinitionFileFails();
    void definitionFiles_data();
    void definitionFiles();
};

// Qt Test runs the slots in the order they are declared. If another test had loaded this file
// earlier in the process, the first load would come from the cache and the counter would not rise
// by one.
void TestProductCatalog::definitionIsParsedOnce() {
    const CatalogEntry entry = ProductCatalog::findProduct(QStringLiteral("Gaming Mouse KV20"));
    const int before = ProductCatalog::parseCount();
    auto first = ProductCatalog::loadDeviceDefinition(entry);
    QVERIFY2(first.ok(), qPrintable(first.error()));
    QCOMPARE(ProductCatalog::parseCount(), before + 1);

    // The default entry names the same definition file as the product found above, so a second
    // lookup by another entry still has to hit the cache.
    auto second = ProductCatalog::loadDeviceDefinition(ProductCatalog::defaultEntry());
    QVERIFY(second.ok());
    // Compares addresses, not contents: a second parse giving equal values would fail here.
    QCOMPARE(second.value().get(), first.value().get());
    QCOMPARE(ProductCatalog::parseCount(), before + 1);
}

void TestProductCatalog::findProduct_data() {
    QTest::addColumn<QString>("productName");
    QTest::newRow("cable") << "Gaming Mouse KV20";
    QTest::newRow("id alone") << "KV20";
    QTest::newRow("receiver") << "USB DONGLE";
    QTest::newRow("other case") << "gaming mouse kv20";
    QTest::newRow("empty") << "";
    // A null QString equals "" in a comparison but differs in isNull(), so both forms get a row.
    QTest::newRow("null") << QString();
}

void TestProductCatalog::findProduct() {
    QFETCH(QString, productName);
    // The one row and the default entry hold the same values, so every name leads to the same file.
    const CatalogEntry entry = ProductCatalog::findProduct(productName);
    QCOMPARE(entry.id, QStringLiteral("KV20"));
    QCOMPARE(entry.displayName, QStringLiteral("KV20"));
    QCOMPARE(entry.configFile, QStringLiteral("mouse_info_mouseproduct"));
}

void TestProductCatalog::missingDefinitionFileFails() {
    // Built by hand, as a lookup by name would lead to the one file that exists for every name.
    const CatalogEntry phantom{QStringLiteral("PZ"), QStringLiteral("Phantom Z"), QStringLiteral("no_such_definition")};
    const int before = ProductCatalog::parseCount();
    // A failure is not cached: each attempt fails and logs again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each call excuses a single message, and Qt Test fails the test if that message never
        // comes. Registering it inside the loop thus proves that the second attempt logs too.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to load config for Phantom Z:")));
        auto result = ProductCatalog::loadDeviceDefinition(phantom);
        QVERIFY(!result.ok());
        QVERIFY(!result.error().isEmpty());
    }
    // The counter did not move, so an attempt that finds no file does not count as a parse.
    QCOMPARE(ProductCatalog::parseCount(), before);
}

void TestProductCatalog::definitionFiles_data() {
    QTest::addColumn<QString>("configFile");
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QList<int>>("dpiValues");
    QTest::addColumn<QStringList>("dpiColors");
    QTest::addColumn<QList<int>>("sliderMarks");
    QTest::addColumn<QList<int>>("defaultDpis");

    // The twelve marks both files begin with. The first file adds 12800 for thirteen marks, the
    // second adds 12000 and 12800 for fourteen.
    const QList<int> marks{200, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000};

    // Entry 3, "forwardButton", is the callout of the lower side button.
    QTest::newRow("mouse_info_mouseproduct")
        << "mouse_info_mouseproduct"
        << QStringList{kLeft, kRight, kMiddle, "forwardButton: null 294 240 | -43 260 47 | -4 243 0 0 | 2 254",
                       "backwardButton: null 294 170 | -43 190 44 | -4 173 0 0 | -3 184"}
        << QList<int>{800, 1600, 2400, 3200, 6400, 12800}
        << QStringList{"#ff0000", "#00ff00", "#0000ff", "#00ffff", "#ffff00", "#800080"} << (marks + QList<int>{12800})
        << QList<int>{800, 1600, 2400, 3200, 6400, 12800};

    // Here the dpi table starts at 1000 while the default profile starts at 800, so this row
    // notices if the two are mixed up. In the row above both lists are the same and could not show
    // it.
    QTest::newRow("mouse_info_mouse")
        << "mouse_info_mouse"
        << QStringList{kLeft,
                       kRight,
                       kMiddle,
                       "forwardButton: null 294 220 | -43 240 47 | -4 243 0 0 | 2 234",
                       "backwardButton: null 294 150 | -43 170 44 | -4 173 0 0 | -3 164",
                       "dpiButton: 290 null 160 | 130 180 160 | 230 185 0 0 | 125 175",
                       "lightButton: null 294 40 | -42 60 168 | 230 95 0 0 | 125 55",
                       "scrollUpButton: null 294 40 | -42 60 168 | 230 95 0 0 | 125 55",
                       "scrollDownButton: null 294 110 | -42 130 168 | 230 105 0 0 | 125 125"}
        << QList<int>{1000, 1400, 2000, 3200, 6400, 10000}
        << QStringList{"#ff0000", "#00ff00", "#0000ff", "#ffff00", "#00ffff", "#800080"}
        << (marks + QList<int>{12000, 12800}) << QList<int>{800, 1200, 1600, 2400, 5000, 12000};
}

void TestProductCatalog::definitionFiles() {
    QFETCH(QString, configFile);
    QFETCH(QStringList, layout);
    QFETCH(QList<int>, dpiValues);
    QFETCH(QStringList, dpiColors);
    QFETCH(QList<int>, sliderMarks);
    QFETCH(QList<int>, defaultDpis);

    // Only the file name matters for this load; "T" is a filler for the id and the display name.
    auto loaded = ProductCatalog::loadDeviceDefinition({QStringLiteral("T"), QStringLiteral("T"), configFile});
    QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
    // Refers into the definition held by loaded, so loaded must stay in scope for the rest of the
    // test.
    const DeviceDefinition &d = *loaded.value();

    QCOMPARE(d.name, QStringLiteral("Mouse"));
    QCOMPARE(d.type, QStringLiteral("V1"));
    QCOMPARE(layoutRows(d.keysLayout), layout);

    QCOMPARE(field(d.dpi, "dpiIndex"), QList<int>({0, 1, 2, 3, 4, 5}));
    QCOMPARE(textField(d.dpi, "key"), QStringList({"0", "1", "2", "3", "4", "5"}));
    QCOMPARE(field(d.dpi, "dpiValue"), dpiValues);
    QCOMPARE(textField(d.dpi, "dpiColor"), dpiColors);
    QStringList backgrounds;
    // The background colour is the colour with "1a" appended: "#ff0000" gives "#ff00001a".
    // Deriving the list keeps the two columns in step when a colour changes.
    for (const QString &color : dpiColors)
        backgrounds.append(color + QStringLiteral("1a"));
    QCOMPARE(textField(d.dpi, "dpiBgColor"), backgrounds);

    QCOMPARE(d.dpiConfig.value(QLatin1String("min")).toInt(), 200);
    QCOMPARE(d.dpiConfig.value(QLatin1String("max")).toInt(), 12800);
    QCOMPARE(d.dpiConfig.value(QLatin1String("defaultCount")).toInt(), 6);
    QCOMPARE(d.dpiConfig.value(QLatin1String("defaultSelected")).toInt(), 2);
    QCOMPARE(d.dpiConfig.value(QLatin1String("dpi_step")).toInt(), 50);
    QCOMPARE(ints(d.dpiConfig.value(QLatin1String("sliderMarks")).toArray()), sliderMarks);

    QCOMPARE(textField(d.light, "lang"), QStringList({"100", "101", "102"}));
    QCOMPARE(field(d.light, "value"), QList<int>({280, 281, 282}));
    QCOMPARE(ints(d.reportRate.value(QLatin1String("USB")).toArray()), QList<int>({125, 500, 1000}));
    QCOMPARE(ints(d.reportRate.value(QLatin1String("2.4G")).toArray()), QList<int>({125, 250, 500, 1000}));

    // The default profile's keys: names are translation keys; key 3 is "backward", key 4 "forward".
    QCOMPARE(field(d.defaultMouseKeys, "index"), QList<int>({0, 1, 2, 3, 4, 5}));
    QCOMPARE(field(d.defaultMouseKeys, "keyValue"), QList<int>({0, 1, 2, 3, 4, 5}));
    QCOMPARE(textField(d.defaultMouseKeys, "keyName"),
             QStringList({"leftButton", "rightButton", "middleButton", "backward", "forward", "dpi"}));
    QCOMPARE(textField(d.defaultMouseKeys, "lang"), QStringList({"102", "104", "105", "107", "106", "110_dpi"}));
    QCOMPARE(field(d.defaultMouseKeys, "type"), QList<int>({32, 32, 32, 32, 32, 33}));
    // The five entries of type 32 have one bit each, 1 shifted left by the index (index 3 gives
    // 8). The last entry is of type 33 and does not follow that pattern.
    QCOMPARE(field(d.defaultMouseKeys, "code1"), QList<int>({1, 2, 4, 8, 16, 85}));
    // The parentheses matter: they make six zeros, whereas braces would make the two-element list
    // 6, 0.
    QCOMPARE(field(d.defaultMouseKeys, "code2"), QList<int>(6, 0));
    QCOMPARE(field(d.defaultMouseKeys, "code3"), QList<int>(6, 0));

    const QJsonObject &c = d.defaultConfig;
    // This order decides how the values below line up; the JSON object's own key order plays no
    // part.
    const QStringList fields{"light_mode",  "report_rate",    "dpi_index",  "dpi_flag",    "dpi_count",
                             "dpi1_value",  "dpi2_value",     "dpi3_value", "dpi4_value",  "dpi5_value",
                             "dpi6_value",  "scroll_flag",    "lod_value",  "sensor_flag", "key_respond",
                             "sleep_light", "highspeed_mode", "wakeup_flag"};
    // With the contains() check for each name, the equal size means the object has exactly these
    // 18 fields and no others.
    QCOMPARE(c.size(), fields.size());
    QList<int> values;
    for (const QString &name : fields) {
        // A missing field would read as 0 and pass for fields such as light_mode whose expected
        // value is 0, so presence is checked first.
        QVERIFY2(c.contains(name), qPrintable(name));
        values.append(c.value(name).toInt());
    }
    // Five leading fields, light_mode to dpi_count, then the six dpi values of the row, then seven
    // from scroll_flag to wakeup_flag. For instance report_rate is 3 and sleep_light is 10.
    QCOMPARE(values, QList<int>({0, 3, 2, 6, 6}) + defaultDpis + QList<int>({0, 1, 0, 8, 10, 0, 0}));
    QVERIFY(!c.contains(QLatin1String("move_light_flag")));
}

QTEST_GUILESS_MAIN(TestProductCatalog)
#include "test_productcatalog.moc"
