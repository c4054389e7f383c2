/*
 * Checks the builders in MacroItems with Qt Test: the ids they hand out, the JSON text their items
 * produce and the limits on pause lengths typed as text. The two data-driven tests take their rows
 * from the matching _data slot, which Qt Test runs first. Rows hold only literals and built items,
 * so a new case needs no new test code.
 */
#include "ui/macros/MacroItems.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace kv20;

class TestMacroItems : public QObject {
    Q_OBJECT
private slots:
    void idsAreFreshVersion4Uuids() {
        // The anchors reject surrounding braces and uppercase digits. The fixed 4 is the version
        // digit, and [89ab] holds the variant bits.
        const QRegularExpression v4(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> seen;
        for (int i = 0; i < 64; ++i) {
            const QString id = MacroItems::newId();
            QVERIFY2(v4.match(id).hasMatch(), qPrintable(id));
            QVERIFY2(!seen.contains(id), qPrintable(id));
            seen.insert(id);
        }
    }

    // The expected text leaves out the id, which differs on every run; the test puts the item's
    // own id in front before comparing.
    void itemsStoreTheirFields_data() {
        QTest::addColumn<MacroAction>("item");
        QTest::addColumn<QString>("json");
        QTest::newRow("inserted key") << MacroItems::key(QString()) << R"("type":1,"webCode":"","action":"keydown")";
        QTest::newRow("recorded key up") << MacroItems::key(QStringLiteral("KeyA"), QStringLiteral("keyup"))
                                         << R"("type":1,"webCode":"KeyA","action":"keyup")";
        QTest::newRow("inserted button") << MacroItems::mouseText(QString())
                                         << R"("type":3,"webCode":"","action":"mousedown")";
        QTest::newRow("recorded button") << MacroItems::mouseText(QStringLiteral("2"), QStringLiteral("mouseup"))
                                         << R"("type":3,"webCode":"2","action":"mouseup")";
        // A picked button is stored as a bare JSON number, 4, while a recorded one stays quoted,
        // "2".
        QTest::newRow("picked button") << MacroItems::mouseNumber(4) << R"("type":3,"webCode":4,"action":"mousedown")";
        QTest::newRow("inserted pause") << MacroItems::pause(0, QStringLiteral("time"))
                                        << R"("type":2,"action":"time","delay":0)";
        QTest::newRow("recorded pause") << MacroItems::pause(123, QString()) << R"("type":2,"action":"","delay":123)";
    }
    void itemsStoreTheirFields() {
        QFETCH(MacroAction, item);
        QFETCH(QString, json);
        // 32 hex digits plus 4 hyphens, so no braces.
        QCOMPARE(item.id.size(), 36);
        // The stored text begins with the id, then the fields in their fixed order.
        QCOMPARE(item.toJsonText(), QStringLiteral("{\"id\":\"%1\",%2}").arg(item.id, json));
        // Reading the text back gives the same item, number or text button alike.
        QCOMPARE(MacroAction::fromJson(QJsonDocument::fromJson(item.toJsonText().toUtf8()).object()), item);
    }

    void typedPause_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("zero becomes the least") << "0" << 1 << 1;
        // Text without a leading number gives 0, which storing turns into 50. A typed "0" is a
        // real number and is raised to 1 instead, so the two stay distinct.
        QTest::newRow("empty") << "" << 0 << 50;
        QTest::newRow("beyond the most") << "20000" << 16000 << 16000;
        // Twenty digits overflow even 64 bits, so the result must stop at the maximum and not wrap
        // or read as empty.
        QTest::newRow("huge digit run") << "99999999999999999999" << 16000 << 16000;
        QTest::newRow("bounds kept") << "16000" << 16000 << 16000;
        QTest::newRow("least kept") << "1" << 1 << 1;
        QTest::newRow("number then letters") << "120ms" << 120 << 120;
        QTest::newRow("letters first") << "ms120" << 0 << 50;
        QTest::newRow("negative") << "-5" << 1 << 1;
        QTest::newRow("sign alone") << "-" << 0 << 50;
        QTest::newRow("leading blanks") << "  75" << 75 << 75;
        QTest::newRow("decimal cut") << "12.9" << 12 << 12;
    }
    void typedPause() {
        QFETCH(QString, text);
        QFETCH(int, typed);
        QFETCH(int, stored);
        QCOMPARE(MacroItems::typedPause(text), typed);
        QCOMPARE(MacroItems::storedPause(MacroItems::typedPause(text)), stored);
    }
};

// No application object is created, so the tested code must work without one.
QTEST_APPLESS_MAIN(TestMacroItems)
#include "test_macroitems.moc"
