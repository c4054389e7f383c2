#include "device/platform/ReportDescriptor.h"

#include <QTest>

using namespace kv20;

Q_DECLARE_METATYPE(QList<kv20::HidCollection>)

namespace kv20 {
// Found by QCOMPARE through argument-dependent lookup; a mismatch then prints the pair.
char *toString(const HidCollection &c) {
    return QTest::toString(QStringLiteral("(%1, %2)").arg(c.usagePage).arg(c.usage));
}
} // namespace kv20

namespace {
using Collections = QList<HidCollection>;

// Descriptors are written as hex text, one item per group, so the rows read like a dump.
QByteArray hex(const char *text) {
    return QByteArray::fromHex(QByteArray(text));
}

// The standard boot mouse: Mouse application collection around a Pointer physical collection.
const char *const kBootMouse = "05 01  09 02  A1 01  09 01  A1 00  05 09  19 01  29 03  15 00  25 01  95 03  75 01"
                               "81 02  95 01  75 05  81 01  05 01  09 30  09 31  15 81  25 7F  75 08  95 02  81 06"
                               "C0  C0";

// The configurator's interface: page 0xFF01, usage 0x10, 64-byte input and output reports, no ids.
const char *const kVendorInterface = "06 01 FF  09 10  A1 01  15 00  26 FF 00  75 08  95 40  09 01  81 02"
                                     "95 40  09 02  91 02  C0";
} // namespace

class TestReportDescriptor : public QObject {
    Q_OBJECT
private slots:
    void topLevelCollections_data();
    void topLevelCollections();
};

void TestReportDescriptor::topLevelCollections_data() {
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<Collections>("collections");
    QTest::addColumn<bool>("usesReportIds");

    QTest::newRow("boot mouse") << hex(kBootMouse) << Collections{{1, 2}} << false;
    QTest::newRow("vendor interface") << hex(kVendorInterface) << Collections{{65281, 16}} << false;

    // A receiver's keyboard-and-media interface: two top-level collections told apart by report id.
    QTest::newRow("report ids, two collections")
        << hex("05 01  09 06  A1 01  85 01  05 07  19 E0  29 E7  15 00  25 01  75 01  95 08  81 02  C0"
               "05 0C  09 01  A1 01  85 02  19 00  2A 3C 02  15 00  26 3C 02  95 01  75 10  81 00  C0")
        << Collections{{1, 6}, {12, 1}} << true;

    // Logical and physical collections inside an application collection are not top-level.
    QTest::newRow("nested collections counted once")
        << hex("06 00 FF  09 01  A1 01  09 02  A1 02  09 03  A1 00  09 04  81 02  C0  C0  C0"
               "05 01  09 02  A1 01  C0")
        << Collections{{65280, 1}, {1, 2}} << false;

    // A 4-byte usage carries its own page in the high half and overrides the current usage page.
    QTest::newRow("extended usage") << hex("06 01 FF  0B 02 00 01 00  A1 01  C0  09 10  A1 01  C0")
                                    << Collections{{1, 2}, {65281, 16}} << false;

    // A usage page is 16 bits, even when the item spends four bytes on it.
    QTest::newRow("4-byte usage page") << hex("07 01 FF 00 00  09 10  A1 01  C0  07 02 00 01 00  09 01  A1 01  C0")
                                       << Collections{{65281, 16}, {2, 1}} << false;

    // Local items end with each main item: a collection after an input item has no usage.
    QTest::newRow("usage does not outlive a main item")
        << hex("05 01  09 02  A1 01  C0  09 30  81 02  A1 01  C0") << Collections{{1, 2}, {1, 0}} << false;

    // Long items are skipped whole.
    QTest::newRow("long item skipped") << hex("FE 02 10  AA BB  05 01  09 02  A1 01  C0") << Collections{{1, 2}}
                                       << false;

    QTest::newRow("empty") << QByteArray() << Collections{} << false;
    QTest::newRow("truncated after collection") << hex("05 01  09 02  A1 01  09") << Collections{{1, 2}} << false;
    QTest::newRow("truncated item data") << hex("05 01  09 02  A1") << Collections{} << false;
    QTest::newRow("truncated usage page") << hex("06 01") << Collections{} << false;
    QTest::newRow("truncated long item") << hex("FE 40 10  01 02") << Collections{} << false;
    QTest::newRow("truncated long item header") << hex("05 01  09 02  A1 01  FE") << Collections{{1, 2}} << false;
}

void TestReportDescriptor::topLevelCollections() {
    QFETCH(QByteArray, descriptor);
    QFETCH(Collections, collections);
    QFETCH(bool, usesReportIds);

    const ReportDescriptorSummary summary = parseReportDescriptor(descriptor);
    QCOMPARE(summary.collections, collections);
    QCOMPARE(summary.usesReportIds, usesReportIds);
}

QTEST_GUILESS_MAIN(TestReportDescriptor)
#include "test_reportdescriptor.moc"
