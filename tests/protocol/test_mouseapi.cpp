#include "support/VirtualMouseFixture.h"

using namespace kv20;
using namespace kv20::test;

class TestMouseApi : public QObject {
    Q_OBJECT
private slots:
    void infoSequenceAgainstHealthyMouse();
};

void TestMouseApi::infoSequenceAgainstHealthyMouse() {
    VirtualMouseFixture f;
    auto api = f.api();
    QCOMPARE(await(api->getConnectStatus()), 1);
    QCOMPARE(await(api->getVersionInfo()).version, QStringLiteral("1.0.2"));
    auto battery = await(api->getBatteryInfo());
    QVERIFY(battery);
    QCOMPARE(battery->battery_value, 85);
    auto keys = await(api->getMouseKeys());
    QVERIFY(keys);
    QCOMPARE(keys->size(), 6);
    QCOMPARE(keys->at(5).type, 33);
    auto config = await(api->getMouseConfigInfo());
    QVERIFY(config);
    QCOMPARE(config->dpi6_value, 12800);
}

QTEST_GUILESS_MAIN(TestMouseApi)
#include "test_mouseapi.moc"
