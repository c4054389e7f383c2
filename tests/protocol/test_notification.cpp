/*
 * Feeds reports into a virtual mouse and checks which named listener of a MouseApi is called, and
 * with which decoded fields. Reports are either written out byte by byte or produced by the
 * simulated firmware, then emitted on the fixture's device. Recorder registers the listeners and
 * stores their calls in order of arrival, so comparing its tags checks the number, order and
 * target of the calls at once. Field sets are compared as text, where an absent field and an
 * unexpected one both show up as a difference.
 */
#include "support/VirtualMouseFixture.h"

#include <QCoreApplication>
#include <QMap>

#include <functional>

using namespace kv20;
using namespace kv20::test;

using FirmwareAction = std::function<QByteArray(kv20::MouseFirmware &)>;
// QFETCH and addColumn carry values in a QVariant, which needs the type registered as a metatype.
// The macro has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(FirmwareAction)

namespace {

using Fields = QMap<QString, int>;

// Only fields that are present become entries, so a field the parser left out stays distinct from
// one that it decoded as 0 or -1.
Fields fieldsOf(const Notification &n) {
    Fields fields;
    auto put = [&](const char *name, const std::optional<int> &v) {
        if (v)
            fields.insert(QLatin1String(name), *v);
    };
    put("dpi", n.dpi);
    put("reportRate", n.reportRate);
    put("light", n.light);
    put("battery", n.battery);
    put("charge_flag", n.charge_flag);
    put("mouse_status", n.mouse_status);
    return fields;
}

// QMap iterates in key order, so equal maps give equal text whatever the order of insertion:
// {reportRate 3, dpi 2} becomes "dpi=2 reportRate=3". An empty map gives an empty string.
QString describe(const Fields &fields) {
    QStringList parts;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        parts.append(QStringLiteral("%1=%2").arg(it.key()).arg(it.value()));
    return parts.join(QLatin1Char(' '));
}

// Every call a listener received: which listener (its tag) and the record it was given.
struct Heard {
    // Chosen by the test, so two listeners registered under one name can still be told apart.
    QString tag;
    QString name;
    Fields fields;
};

// The registered callbacks keep a pointer to this object, so it must stay at its address for as
// long as reports can still be delivered.
class Recorder {
public:
    // Appends a listener under `name` to the object's list; its calls are recorded with `tag`.
    void listen(MouseApi &api, const QString &name, const QString &tag) {
        // The tag is captured by value because the callback outlives this call, and the
        // notification is turned into plain fields before the callback returns.
        api.addListener(name, [this, tag](const Notification &n) { calls.append({tag, n.name, fieldsOf(n)}); });
    }
    void listenAll(MouseApi &api, const QStringList &names) {
        for (const QString &name : names)
            listen(api, name, name);
    }
    QStringList tags() const {
        QStringList list;
        for (const Heard &h : calls)
            list.append(h.tag);
        return list;
    }
    QList<Heard> calls;
};

const QStringList kAllNames{"statu", "mouse_light", "battery", "mouse_status", "match"};
// The listeners the device context registers; nobody listens to "match".
const QStringList kContextNames{"statu", "mouse_light", "battery", "mouse_status"};

} // namespace

class TestNotification : public QObject {
    Q_OBJECT
private slots:
    void routing_data();
    void routing();
    void unlistenedNotificationsAreDropped();
    void onlyFirstListenerOfANameIsCalled();
    void newerMouseApiTakesTheNotificationSlot();
    void firmwareNotificationsReachListeners_data();
    void firmwareNotificationsReachListeners();
    void dpiButtonAgreesWithSettingsRead();
    void notificationTakenAsReplyStillReachesItsListener();
};

void TestNotification::routing_data() {
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QString>("listener"); // empty: nobody is called
    QTest::addColumn<Fields>("fields");

    // Bytes 0 and 1 select the family and byte 8 the kind within it. Bytes 9 and 10 count from one
    // in the report and from zero in the result, so 3 and 4 become 2 and 3.
    QTest::newRow("statu") << payload({{0, 170}, {1, 250}, {8, 16}, {9, 3}, {10, 4}}) << "statu"
                           << Fields{{"dpi", 2}, {"reportRate", 3}};
    QTest::newRow("statu, first level and rate")
        << payload({{0, 170}, {1, 250}, {8, 16}, {9, 1}, {10, 1}}) << "statu" << Fields{{"dpi", 0}, {"reportRate", 0}};
    // Zero is not clamped: 0 - 1 is passed on as -1.
    QTest::newRow("statu, zero bytes") << payload({{0, 170}, {1, 250}, {8, 16}}) << "statu"
                                       << Fields{{"dpi", -1}, {"reportRate", -1}};
    // The report ends at index 9, so the level 6 - 1 = 5 is decoded while reportRate is absent
    // rather than -1.
    QTest::newRow("statu cut after byte 9")
        << bytes({170, 250, 0, 0, 0, 0, 0, 0, 16, 6}) << "statu" << Fields{{"dpi", 5}};
    // Shares its first two bytes with "statu" and differs in byte 8. The effect number in byte 9
    // is passed on without subtracting one, and byte 10 is ignored.
    QTest::newRow("mouse_light") << payload({{0, 170}, {1, 250}, {8, 17}, {9, 5}, {10, 9}}) << "mouse_light"
                                 << Fields{{"light", 5}};
    QTest::newRow("battery") << payload({{0, 170}, {1, 48}, {8, 80}, {9, 1}}) << "battery"
                             << Fields{{"battery", 80}, {"charge_flag", 1}};
    // A charge flag of 0 must still be present in the result, and the 16 in byte 10 must not
    // influence it.
    QTest::newRow("battery, full, not charging") << payload({{0, 170}, {1, 48}, {8, 100}, {9, 0}, {10, 16}})
                                                 << "battery" << Fields{{"battery", 100}, {"charge_flag", 0}};
    QTest::newRow("mouse_status") << payload({{0, 170}, {1, 237}, {8, 2}, {9, 16}}) << "mouse_status"
                                  << Fields{{"mouse_status", 2}};
    QTest::newRow("match") << payload({{0, 19}, {1, 226}, {8, 16}, {9, 3}}) << "match" << Fields{};
    QTest::newRow("match, two bytes") << bytes({19, 226}) << "match" << Fields{};

    // From here on the rows are near misses that must reach no listener: a wrong byte 8, a wrong
    // or swapped prefix, or too few bytes to decide.
    QTest::newRow("170,250 byte 8 = 18") << payload({{0, 170}, {1, 250}, {8, 18}, {9, 3}, {10, 4}}) << QString()
                                         << Fields{};
    QTest::newRow("170,250 byte 8 = 0") << payload({{0, 170}, {1, 250}, {9, 3}}) << QString() << Fields{};
    // Eight bytes end at index 7, so the byte that tells the two 170,250 kinds apart does not
    // exist.
    QTest::newRow("170,250 without byte 8") << bytes({170, 250, 0, 0, 0, 0, 0, 0}) << QString() << Fields{};
    QTest::newRow("key reply 170,8") << payload({{0, 170}, {1, 8}, {8, 16}, {9, 3}}) << QString() << Fields{};
    QTest::newRow("250,170") << payload({{0, 250}, {1, 170}, {8, 16}}) << QString() << Fields{};
    QTest::newRow("226,19") << payload({{0, 226}, {1, 19}}) << QString() << Fields{};
    QTest::newRow("171,48") << payload({{0, 171}, {1, 48}, {8, 80}}) << QString() << Fields{};
    QTest::newRow("one byte") << bytes({170}) << QString() << Fields{};
    QTest::newRow("empty") << QByteArray() << QString() << Fields{};
}

void TestNotification::routing() {
    QFETCH(QByteArray, report);
    QFETCH(QString, listener);
    QFETCH(Fields, fields);
    VirtualMouseFixture f;
    auto api = f.api();
    f.waitOpen();
    Recorder heard;
    // Listening to all five names means that a report routed to the wrong one is recorded instead
    // of going unnoticed.
    heard.listenAll(*api, kAllNames);

    f.device->emitReportNow(report);
    // Gives queued events a chance to run first, so that an empty list does not merely mean that
    // the check came too early.
    QCoreApplication::processEvents();

    if (listener.isEmpty()) {
        QCOMPARE(heard.tags(), QStringList());
        return;
    }
    // A mismatch leaves the function here, so calls.first() below is reached only when exactly one
    // call was recorded.
    QCOMPARE(heard.tags(), QStringList{listener});
    QCOMPARE(heard.calls.first().name, listener);
    QCOMPARE(describe(heard.calls.first().fields), describe(fields));
}

void TestNotification::unlistenedNotificationsAreDropped() {
    VirtualMouseFixture f;
    auto api = f.api();
    f.waitOpen();
    Recorder heard;
    heard.listenAll(*api, {"statu", "battery"});

    // These three are recognised kinds (match, mouse_light, mouse_status), but none of them has a
    // listener here.
    f.device->emitReportNow(bytes({19, 226}));
    f.device->emitReportNow(payload({{0, 170}, {1, 250}, {8, 17}, {9, 2}}));
    f.device->emitReportNow(payload({{0, 170}, {1, 237}, {8, 1}}));
    QCoreApplication::processEvents();
    QCOMPARE(heard.tags(), QStringList());

    // The path is live: a listened-to report still arrives afterwards.
    f.device->emitReportNow(payload({{0, 170}, {1, 48}, {8, 60}}));
    // No events are processed between the emit and this check, so the delivery has to happen
    // inside emitReportNow().
    QCOMPARE(heard.tags(), QStringList{"battery"});
}

void TestNotification::onlyFirstListenerOfANameIsCalled() {
    VirtualMouseFixture f;
    auto api = f.api();
    f.waitOpen();
    Recorder heard;
    // Registered to show that removing the "battery" listeners later leaves other names alone.
    heard.listen(*api, "statu", "statu");
    heard.listen(*api, "battery", "first battery");
    heard.listen(*api, "battery", "second battery");

    const QByteArray battery = payload({{0, 170}, {1, 48}, {8, 70}});
    f.device->emitReportNow(battery);
    f.device->emitReportNow(battery);
    QCOMPARE(heard.tags(), (QStringList{"first battery", "first battery"}));

    // Removing by name drops both; a listener added later is then the one called.
    api->removeListeners(QStringLiteral("battery"));
    // Sent while no "battery" listener exists. It must leave no trace, neither now nor once the
    // third listener is added.
    f.device->emitReportNow(battery);
    heard.listen(*api, "battery", "third battery");
    f.device->emitReportNow(battery);
    f.device->emitReportNow(payload({{0, 170}, {1, 250}, {8, 16}, {9, 2}, {10, 2}}));
    QCOMPARE(heard.tags(), (QStringList{"first battery", "first battery", "third battery", "statu"}));
}

void TestNotification::newerMouseApiTakesTheNotificationSlot() {
    VirtualMouseFixture f;
    auto older = f.api();
    f.waitOpen();
    Recorder heard;
    heard.listen(*older, "statu", "older");
    const QByteArray statu = payload({{0, 170}, {1, 250}, {8, 16}, {9, 2}, {10, 4}});
    f.device->emitReportNow(statu);
    QCOMPARE(heard.tags(), QStringList{"older"});

    // From here both objects are alive on the same device, but only the newer one may receive
    // reports.
    auto newer = f.api();
    heard.listen(*newer, "statu", "newer");
    f.device->emitReportNow(statu);
    QCOMPARE(heard.tags(), (QStringList{"older", "newer"}));

    // Once the newer object is gone its handler must neither run nor hand the slot back.
    newer.reset();
    f.device->emitReportNow(statu);
    QCOMPARE(heard.tags(), (QStringList{"older", "newer"}));
}

void TestNotification::firmwareNotificationsReachListeners_data() {
    QTest::addColumn<FirmwareAction>("action");
    QTest::addColumn<QString>("listener");
    QTest::addColumn<Fields>("fields");

    // The healthy mouse starts at DPI level 2 of 6 and 1000 Hz.
    QTest::newRow("DPI button") << FirmwareAction([](MouseFirmware &fw) { return fw.pressDpiButton(); }) << "statu"
                                << Fields{{"dpi", 3}, {"reportRate", 3}};
    // With byte 11 set to 3 levels, the starting level 2 is already the last one counted from
    // zero, so the press goes to 0 instead of 3.
    QTest::newRow("DPI button wraps at the level count") << FirmwareAction([](MouseFirmware &fw) {
        fw.setSettingByte(11, 3);
        return fw.pressDpiButton();
    }) << "statu" << Fields{{"dpi", 0}, {"reportRate", 3}};
    // One "statu" report carries both values, so the unchanged level 2 is announced along with the
    // new rate.
    QTest::newRow("polling rate to 250 Hz") << FirmwareAction([](MouseFirmware &fw) { return fw.changeReportRate(1); })
                                            << "statu" << Fields{{"dpi", 2}, {"reportRate", 1}};
    QTest::newRow("lighting effect") << FirmwareAction([](MouseFirmware &fw) { return fw.changeLight(4); })
                                     << "mouse_light" << Fields{{"light", 4}};
    QTest::newRow("battery charging") << FirmwareAction([](MouseFirmware &fw) { return fw.changeBattery(42, true); })
                                      << "battery" << Fields{{"battery", 42}, {"charge_flag", 1}};
    QTest::newRow("link lost") << FirmwareAction([](MouseFirmware &fw) { return fw.changeLinkStatus(0); })
                               << "mouse_status" << Fields{{"mouse_status", 0}};
}

void TestNotification::firmwareNotificationsReachListeners() {
    QFETCH(FirmwareAction, action);
    QFETCH(QString, listener);
    QFETCH(Fields, fields);
    VirtualMouseFixture f;
    f.device->latencyMs = 5;
    auto api = f.api();
    f.waitOpen();
    Recorder heard;
    heard.listenAll(*api, kContextNames);

    f.device->emitReport(action(f.firmware()));
    // The call may come after emitReport() has returned, so this keeps the event loop running
    // until the list matches or the wait times out.
    QTRY_COMPARE(heard.tags(), QStringList{listener});
    QCOMPARE(describe(heard.calls.first().fields), describe(fields));
}

// The level a DPI-button notification announces is the level the settings read reports.
void TestNotification::dpiButtonAgreesWithSettingsRead() {
    VirtualMouseFixture f;
    auto api = f.api();
    f.waitOpen();
    Recorder heard;
    heard.listenAll(*api, kContextNames);

    QList<int> announced, read;
    // Seven presses from level 2 of 6 pass the wrap to 0 and end on 3 again, so every level is
    // visited.
    for (int press = 0; press < 7; ++press) {
        f.device->emitReport(f.firmware().pressDpiButton());
        // Waits for this press before the settings read below starts; a notification still under
        // way could otherwise be taken as that command's reply.
        QTRY_COMPARE(heard.calls.size(), press + 1);
        const Heard &last = heard.calls.last();
        QCOMPARE(last.name, QStringLiteral("statu"));
        // The fallbacks -100 and -200 differ on purpose, so a value missing on both sides cannot
        // compare as equal.
        announced.append(last.fields.value("dpi", -100));
        const auto config = await(api->getMouseConfigInfo());
        QVERIFY(config);
        read.append(config->dpi_index.value_or(-200));
        QCOMPARE(last.fields.value("reportRate", -100), config->report_rate.value_or(-200));
    }
    QCOMPARE(announced, (QList<int>{3, 4, 5, 0, 1, 2, 3}));
    QCOMPARE(read, announced);
}

// A notification that arrives while a command waits is that command's reply and is still routed.
void TestNotification::notificationTakenAsReplyStillReachesItsListener() {
    VirtualMouseFixture f;
    // The device answers no command by itself, which leaves the notification as the only report
    // that can end the wait.
    f.device->silent = true;
    auto api = f.api();
    Recorder heard;
    heard.listenAll(*api, kContextNames);

    auto keys = api->getMouseKeys();
    // The request must be on the wire before the button is pressed; earlier, no command would be
    // waiting to take the notification.
    QVERIFY(QTest::qWaitFor([&] { return !f.device->written().isEmpty(); }, 1000));
    f.device->emitReportNow(f.firmware().pressDpiButton());
    // The report begins with 170,250 and not with the 170,8 of a key reply, so the command ends
    // without a result.
    QVERIFY(!await(std::move(keys)));
    QCOMPARE(heard.tags(), QStringList{"statu"});
    QCOMPARE(describe(heard.calls.first().fields), describe(Fields{{"dpi", 3}, {"reportRate", 3}}));
}

QTEST_GUILESS_MAIN(TestNotification)
#include "test_notification.moc"
