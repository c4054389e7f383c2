#include "support/VirtualMouseFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <memory>
#include <optional>

using namespace kv20;
using namespace kv20::test;

namespace {

using Results = std::shared_ptr<QStringList>;

// Appends "<reader>=<payload>" (or "<reader>!" on failure) once the read completes. The list is
// shared: a read that is still waiting when the test ends may complete later.
QCoro::Task<> collect(QCoro::Task<Result<QByteArray>> read, QString reader, Results results) {
    const Result<QByteArray> r = co_await read;
    results->append(r.ok() ? reader + QLatin1Char('=') + QString::fromLatin1(r.value()) : reader + QLatin1Char('!'));
}

// Runs a task to completion. (await() of the fixture needs a default-constructible result.)
template <typename T> T finish(QCoro::Task<T> &&task) {
    std::optional<T> out;
    QEventLoop loop;
    [](QCoro::Task<T> t, std::optional<T> *o, QEventLoop *l) -> QCoro::Task<> {
        o->emplace(co_await t);
        l->quit();
    }(std::move(task), &out, &loop);
    if (!out)
        loop.exec();
    return std::move(*out);
}

// Busy-waits until the wall clock enters a new millisecond and returns it, so that the next few
// steps (microseconds) share that millisecond.
qint64 nextMillisecond() {
    const qint64 start = HidDevice::nowMs();
    qint64 now = start;
    while (now == start)
        now = HidDevice::nowMs();
    return now;
}

// A device whose open takes a while and which records what reaches it.
class SlowOpeningDevice : public PlatformHidDevice {
public:
    struct Sent {
        QString kind;
        quint8 reportId;
        QByteArray data;
        bool openedAtSend;
    };
    SlowOpeningDevice() : PlatformHidDevice(PlatformDeviceInfo{43172, 1, QStringLiteral("Slow"), {}, {}, true, {}}) {}

    bool isOpened() const override { return m_opened; }
    void open(OpenCallback done) override {
        ++openCalls;
        QTimer::singleShot(30, this, [this, done] {
            m_opened = !failOpen;
            done(failOpen ? Status(Failure{QStringLiteral("permission denied")}) : success());
        });
    }
    void sendReport(quint8 reportId, QByteArray data, WriteCallback done) override {
        sent.append({QStringLiteral("output"), reportId, data, m_opened});
        QTimer::singleShot(0, this, [done] { done(success()); });
    }
    void sendFeatureReport(quint8 reportId, QByteArray data, WriteCallback done) override {
        sent.append({QStringLiteral("feature"), reportId, data, m_opened});
        QTimer::singleShot(0, this, [done] { done(success()); });
    }
    void receiveFeatureReport(quint8 reportId, FeatureCallback done) override {
        sent.append({QStringLiteral("get feature"), reportId, {}, m_opened});
        QTimer::singleShot(0, this, [done, reportId] { done(QByteArray("feature-") + QByteArray::number(reportId)); });
    }

    bool failOpen = false;
    int openCalls = 0;
    QList<Sent> sent;

private:
    bool m_opened = false;
};

} // namespace

class TestHidDevice : public QObject {
    Q_OBJECT
private slots:
    void reportBuffer_data();
    void reportBuffer();
    void timedReadOnSilence();
    void everyReportAlsoReachesTheNotificationSlot();
    void unboundHandle();
    void writesWaitForTheOpen_data();
    void writesWaitForTheOpen();
    void everyoneWaitingForTheOpenGoesOn();
    void unreadReportsAreBounded();
    void goneHandleCancelsItsWaits();
};

void TestHidDevice::reportBuffer_data() {
    // Steps: "r:X" the device sends report X; "read" / "read2" a timed read on the first / second
    // handle of the address; "mark" takes an input mark, "readm" reads everything since it;
    // "tick" waits into the next millisecond. All other steps of one tick share a millisecond.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("results");

    QTest::newRow("same millisecond kept") << QStringList{"r:A", "read"} << QStringList{"1=A"};
    QTest::newRow("earlier millisecond dropped") << QStringList{"r:A", "tick", "read", "r:B"} << QStringList{"1=B"};
    QTest::newRow("report after the read starts") << QStringList{"read", "r:A"} << QStringList{"1=A"};
    QTest::newRow("oldest of the same millisecond first")
        << QStringList{"r:A", "tick", "r:B", "r:C", "read", "read"} << QStringList{"1=B", "1=C"};
    QTest::newRow("waiter takes the report, the next is buffered")
        << QStringList{"read", "r:A", "r:B", "read"} << QStringList{"1=A", "1=B"};
    QTest::newRow("buffered report goes stale between reads")
        << QStringList{"read", "r:A", "r:B", "tick", "read", "r:C"} << QStringList{"1=A", "1=C"};
    // Both handles were set up and the listener installed more than once: no report is queued twice.
    QTest::newRow("no report queued twice")
        << QStringList{"r:A", "r:B", "read", "read", "read", "r:C"} << QStringList{"1=A", "1=B", "1=C"};
    QTest::newRow("handles share one buffer")
        << QStringList{"r:A", "read2", "read", "r:B"} << QStringList{"2=A", "1=B"};
    // A read replaces the waiters of the address: the first handle's read is left to time out.
    QTest::newRow("a new read replaces the waiting one")
        << QStringList{"read", "read2", "r:A", "r:B", "read"} << QStringList{"2=A", "1=B"};
    QTest::newRow("mark drops what came before, same millisecond or not")
        << QStringList{"r:A", "mark", "r:B", "readm"} << QStringList{"m=B"};
    QTest::newRow("mark waits for what comes after")
        << QStringList{"r:A", "mark", "readm", "r:B"} << QStringList{"m=B"};
    // A command's answer can arrive between its write and its read; a read still waiting from
    // before the mark (a timed-out one) must not swallow it.
    QTest::newRow("mark ends an earlier waiting read")
        << QStringList{"read", "mark", "r:A", "readm"} << QStringList{"m=A"};
}

void TestHidDevice::reportBuffer() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, results);

    // The scenario depends on which steps share a millisecond; a run that was preempted across a
    // millisecond boundary says nothing and is repeated.
    for (int attempt = 0; attempt < 5; ++attempt) {
        VirtualMouseFixture f;
        HidDevice first(f.entry.address);
        HidDevice second(f.entry.address);
        f.waitOpen();
        first.setupListeners();
        second.setupListeners();

        auto got = std::make_shared<QStringList>();
        quint64 mark = 0;
        bool oneMillisecondPerTick = true;
        qint64 tickMs = nextMillisecond();
        for (const QString &step : steps) {
            if (step == QLatin1String("tick")) {
                oneMillisecondPerTick = oneMillisecondPerTick && HidDevice::nowMs() == tickMs;
                tickMs = nextMillisecond();
            } else if (step.startsWith(QLatin1String("r:"))) {
                f.device->emitReportNow(step.mid(2).toLatin1());
            } else if (step == QLatin1String("read")) {
                collect(first.readP(), QStringLiteral("1"), got);
            } else if (step == QLatin1String("read2")) {
                collect(second.readP(), QStringLiteral("2"), got);
            } else if (step == QLatin1String("mark")) {
                mark = first.inputMark();
            } else if (step == QLatin1String("readm")) {
                collect(first.readPSince(mark), QStringLiteral("m"), got);
            }
        }
        oneMillisecondPerTick = oneMillisecondPerTick && HidDevice::nowMs() == tickMs;
        if (!oneMillisecondPerTick)
            continue;
        QCOMPARE(*got, results);
        return;
    }
    QFAIL("every attempt crossed a millisecond boundary");
}

void TestHidDevice::timedReadOnSilence() {
    VirtualMouseFixture f;
    HidDevice hid(f.entry.address);
    auto got = std::make_shared<QStringList>();

    QElapsedTimer clock;
    clock.start();
    collect(hid.readP(), QStringLiteral("1"), got);
    QVERIFY(got->isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(*got, QStringList{"1="}, 2000);
    QVERIFY2(clock.elapsed() >= HidDevice::kReadTimeoutMs, qPrintable(QString::number(clock.elapsed())));

    // The late report meets the timed-out read's waiter and is lost, even in the millisecond in
    // which the next read starts.
    nextMillisecond();
    f.device->emitReportNow("late");
    collect(hid.readP(), QStringLiteral("2"), got);
    f.device->emitReportNow("fresh");
    QCOMPARE(*got, QStringList({"1=", "2=fresh"}));
}

void TestHidDevice::everyReportAlsoReachesTheNotificationSlot() {
    VirtualMouseFixture f;
    HidDevice commands(f.entry.address);
    HidDevice notifications(f.entry.address);
    QStringList firstHandler, secondHandler;
    notifications.addListeners([&](const QByteArray &p) { firstHandler.append(QString::fromLatin1(p)); });
    auto got = std::make_shared<QStringList>();

    nextMillisecond();
    collect(commands.readP(), QStringLiteral("1"), got); // A goes to this waiter...
    f.device->emitReportNow("A");
    f.device->emitReportNow("B"); // ...B to the buffer
    collect(commands.readP(), QStringLiteral("1"), got);
    QCOMPARE(*got, QStringList({"1=A", "1=B"}));
    QCOMPARE(firstHandler, QStringList({"A", "B"}));

    // The slot holds one handler: a second command set takes the notifications over.
    commands.addListeners([&](const QByteArray &p) { secondHandler.append(QString::fromLatin1(p)); });
    f.device->emitReportNow("C");
    QCOMPARE(firstHandler, QStringList({"A", "B"}));
    QCOMPARE(secondHandler, QStringList({"C"}));
}

void TestHidDevice::unboundHandle() {
    VirtualMouseFixture f;
    HidDevice hid(QStringLiteral("no-such-address"));
    QVERIFY(!hid.isBound());
    QCOMPARE(hid.address, QString());
    QCOMPARE(hid.vendorId, -1);
    QCOMPARE(hid.productId, -1);
    QCOMPARE(hid.interface, -1);
    QCOMPARE(hid.productName, QString());

    auto got = std::make_shared<QStringList>();
    collect(hid.readP(), QStringLiteral("1"), got);
    QCOMPARE(*got, QStringList{"1!"}); // fails at once, no 500 ms wait

    const Status written = finish(hid.hid_write(bytes({0, 85, 3})));
    QVERIFY(written.ok());
    QVERIFY(!finish(hid.hid_send_feature_report(5, bytes({5, 1}))).ok());
    QVERIFY(!finish(hid.hid_get_feature_report(5)).ok());

    hid.addListeners([](const QByteArray &) {});
    QVERIFY(!f.device->notificationHandler);
    QVERIFY(f.device->written().isEmpty());
    QVERIFY(!f.device->isOpened()); // nothing opened the registered mouse either
}

void TestHidDevice::writesWaitForTheOpen_data() {
    QTest::addColumn<bool>("failOpen");
    QTest::newRow("open succeeds") << false;
    // A failed open is logged and swallowed; the writes still go to the platform, which decides.
    QTest::newRow("open fails") << true;
}

void TestHidDevice::writesWaitForTheOpen() {
    QFETCH(bool, failOpen);
    HidRegistry::instance().reset();
    HidDevice::resetReportStates();
    SlowOpeningDevice device;
    device.failOpen = failOpen;
    const QString address = HidRegistry::instance().registerDevice(&device).address;
    if (failOpen)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Failed to open HID device .*permission denied")));

    HidDevice hid(address); // starts the open
    QCOMPARE(device.openCalls, 1);
    QByteArray frame = bytes({6, 12, 56, 0, 1});
    frame.append(QByteArray(60, '\0'));
    const Status written = finish(hid.hid_write(frame));
    QVERIFY(written.ok());
    const Result<QByteArray> feature = finish(hid.hid_send_feature_report(7, bytes({7, 9, 8})));
    QVERIFY(feature.ok());
    QCOMPARE(feature.value(), QByteArray("feature-7"));

    QCOMPARE(device.sent.size(), 3);
    QCOMPARE(device.sent[0].kind, QStringLiteral("output"));
    QCOMPARE(device.sent[0].reportId, quint8(6));
    QCOMPARE(device.sent[0].data, frame.mid(1));
    QCOMPARE(device.sent[0].data.size(), 64);
    QCOMPARE(device.sent[1].kind, QStringLiteral("feature"));
    QCOMPARE(device.sent[1].reportId, quint8(7));
    QCOMPARE(device.sent[1].data, bytes({9, 8}));
    QCOMPARE(device.sent[2].kind, QStringLiteral("get feature"));
    QCOMPARE(device.sent[2].reportId, quint8(7));
    for (const auto &s : device.sent)
        QCOMPARE(s.openedAtSend, !failOpen);

    if (!failOpen) {
        HidDevice again(address); // the device is open: no second open
        QCOMPARE(device.openCalls, 1);
    }
    HidRegistry::instance().reset();
    HidDevice::resetReportStates();
}

void TestHidDevice::everyoneWaitingForTheOpenGoesOn() {
    HidRegistry::instance().reset();
    HidDevice::resetReportStates();
    SlowOpeningDevice device;
    const QString address = HidRegistry::instance().registerDevice(&device).address;

    QStringList finished;
    auto note = [&finished](QString name) { return [&finished, name] { finished.append(name); }; };
    auto whenDone = [](auto task, std::function<void()> done) -> QCoro::Task<> {
        co_await std::move(task);
        done();
    };
    {
        HidDevice hid(address); // starts the open, which the calls below all wait for
        whenDone(hid.open(), note(QStringLiteral("open")));
        whenDone(hid.hid_write(bytes({0, 85, 3})), note(QStringLiteral("write")));
        whenDone(hid.hid_get_feature_report(7), note(QStringLiteral("feature")));
        QVERIFY(finished.isEmpty());
        QTRY_COMPARE(finished.size(), 3);
    }
    finished.sort();
    QCOMPARE(finished, QStringList({"feature", "open", "write"}));
    QCOMPARE(device.openCalls, 1);
    QCOMPARE(device.sent.size(), 2);
    HidRegistry::instance().reset();
    HidDevice::resetReportStates();
}

namespace {
// The lines logged under kv20.device while it lives; every other message goes on as before.
class DeviceLogCapture {
public:
    DeviceLogCapture() {
        lines().clear();
        s_previous = qInstallMessageHandler(&DeviceLogCapture::handle);
    }
    ~DeviceLogCapture() { qInstallMessageHandler(s_previous); }
    static QStringList &lines() {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (context.category && QLatin1String(context.category) == QLatin1String("kv20.device"))
            lines().append(message);
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};
} // namespace

// A connected page sends no command for a long time while the mouse keeps sending notifications:
// the listeners get every one, the handle keeps only a few, the drops make one log line, and the
// next command still gets its own reply.
void TestHidDevice::unreadReportsAreBounded() {
    VirtualMouseFixture f;
    CommandChannel channel = f.channel();
    auto hid = channel.getHID();
    f.waitOpen();
    int notified = 0;
    hid->addListeners([&notified](const QByteArray &) { ++notified; });
    DeviceLogCapture log;

    constexpr int kFlood = 1000;
    for (int i = 0; i < kFlood; ++i)
        f.device->emitReport(f.firmware().pressDpiButton());
    QTRY_COMPARE(notified, kFlood);
    QCOMPARE(hid->heldReportCount(), HidDevice::kMaxHeldReports);
    QTRY_COMPARE_WITH_TIMEOUT(log.lines().size(), 1, 4 * HidDevice::kDropLogIntervalMs);
    QVERIFY2(log.lines().first().startsWith(QStringLiteral("Dropped %1 input reports of %2")
                                                .arg(kFlood - HidDevice::kMaxHeldReports)
                                                .arg(f.entry.address)),
             qPrintable(log.lines().first()));

    const Result<QByteArray> reply = finish(channel.sendDeviceData({0, 85, 3}));
    QVERIFY(reply.ok());
    QCOMPARE(reply.value().left(2), bytes({170, 3}));
    QVERIFY(hid->heldReportCount() <= HidDevice::kMaxHeldReports);
}

// A handle destroyed while its write waits for the platform and its read for a report: both end as
// cancelled, whether or not the platform ever answers.
void TestHidDevice::goneHandleCancelsItsWaits() {
    VirtualMouseFixture f;
    f.device->silent = true;
    auto hid = std::make_unique<HidDevice>(f.entry.address);
    f.waitOpen();
    auto got = std::make_shared<QStringList>();
    std::optional<Status> written;
    collect(hid->readP(), QStringLiteral("read"), got);
    [](QCoro::Task<Status> t, std::optional<Status> *out) -> QCoro::Task<> {
        out->emplace(co_await t);
    }(hid->hid_write(bytes({0, 85, 3})), &written);
    QVERIFY(got->isEmpty());
    QVERIFY(!written);
    hid.reset();
    QCOMPARE(*got, QStringList{"read!"});
    QVERIFY(written && written->failedAs(Failure::Kind::Cancelled));
}

QTEST_GUILESS_MAIN(TestHidDevice)
#include "test_hiddevice.moc"
