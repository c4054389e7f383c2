/*
 * Sends commands through CommandChannel to two kinds of device: a virtual mouse with a firmware
 * model, and a scripted one where the test decides when a write completes and when reports arrive.
 * A single command runs through finishTask(). Overlapping items are started through track(), which
 * returns a shared Outcome that is filled in when the item ends, while the test spins the event
 * loop. The recorded times let a test compare the order of writes and replies. Queues, report
 * states and the registry belong to the process, so they are reset around each test.
 */
#include "support/VirtualMouseFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

using namespace kv20;
using namespace kv20::test;

// QTest needs the type registered to use it as a data column. The macro has to stand outside any
// namespace, hence its place before the anonymous one.
Q_DECLARE_METATYPE(kv20::Bytes)

namespace {

// Taken from HidDevice, so the time limits in the tests follow the real read time-out.
constexpr int kTimeoutMs = HidDevice::kReadTimeoutMs;

// The first value is the report id and the rest are data. The firmware model repeats the third
// value as the second byte of its reply, so code() gives 3 for the one and 237 for the other.
const Bytes kVersion{0, 85, 3};
const Bytes kConnectStatus{0, 85, 237};

using Clock = std::function<qint64()>;

// Runs a task to completion. (await() of the fixture needs a default-constructible result.)
template <typename T> T finishTask(QCoro::Task<T> &&task) {
    // An optional, so that T needs no default constructor.
    std::optional<T> out;
    QEventLoop loop;
    // The lambda captures nothing and takes what it needs as parameters. Those are kept in the
    // coroutine's frame, whereas captures would be gone with the temporary lambda once the
    // coroutine suspends.
    [](QCoro::Task<T> t, std::optional<T> *o, QEventLoop *l) -> QCoro::Task<> {
        o->emplace(co_await t);
        l->quit();
    }(std::move(task), &out, &loop);
    // A task that ends without suspending has already called quit(), which has no effect on a loop
    // that is not running. Starting the loop after that would wait forever.
    if (!out)
        loop.exec();
    return std::move(*out);
}

// What became of one queued item, and when (on the clock the test chose).
struct Outcome {
    std::optional<Result<QByteArray>> reply;
    // Stays at -1 until the item has ended.
    qint64 atMs = -1;
    bool done() const { return reply.has_value(); }
    // A successful result without bytes, which is what a read that timed out gives. A Failure does
    // not count as one.
    bool emptyReply() const { return reply && reply->ok() && reply->value().isEmpty(); }
    // The second byte of the reply, or -1 if the item is pending, has failed or brought fewer than
    // two bytes. The cast to quint8 keeps values above 127 positive: 237 would otherwise read as
    // -19 where char is signed.
    int code() const { return reply && reply->ok() && reply->value().size() > 1 ? quint8(reply->value()[1]) : -1; }
};
using Tracked = std::shared_ptr<Outcome>;

QCoro::Task<> settle(QCoro::Task<Result<QByteArray>> task, Tracked out, Clock clock) {
    Result<QByteArray> r = co_await task;
    out->atMs = clock();
    out->reply = std::move(r);
}
// A delay has no result of its own, so an empty successful one is recorded to make done() true. An
// Outcome from here tells when the delay ended, not how.
QCoro::Task<> settleDelay(QCoro::Task<> task, Tracked out, Clock clock) {
    co_await task;
    out->atMs = clock();
    out->reply = Result<QByteArray>(QByteArray());
}

// Starts tracking an item the way a caller that does not wait would enqueue it.
Tracked track(QCoro::Task<Result<QByteArray>> task, Clock clock) {
    // The task returned by settle() is dropped. A QCoro task starts at once and runs on without
    // its Task object, and the shared pointer held by the coroutine keeps the Outcome alive.
    auto out = std::make_shared<Outcome>();
    settle(std::move(task), out, std::move(clock));
    return out;
}
Tracked track(QCoro::Task<> task, Clock clock) {
    auto out = std::make_shared<Outcome>();
    settleDelay(std::move(task), out, std::move(clock));
    return out;
}

// Holds a plain pointer, so the device has to outlive the items timed with this clock.
Clock deviceClock(const VirtualHidDevice *device) {
    return [device] { return device->elapsedMs(); };
}

// A device whose every write is answered by a script, for the orders of events that a real
// device can produce but the firmware model does not on its own.
class ScriptedDevice : public PlatformHidDevice {
public:
    using OnWrite = std::function<void(ScriptedDevice &device, int writeIndex, WriteCallback done)>;

    ScriptedDevice() : PlatformHidDevice(PlatformDeviceInfo{43172, 1, QStringLiteral("Scripted"), {}, {}, true, {}}) {}

    bool isOpened() const override { return m_opened; }
    // Completes on a later turn of the event loop and not inside the call, so callers are
    // exercised with a real wait.
    void open(OpenCallback done) override {
        QTimer::singleShot(0, this, [this, done] {
            m_opened = true;
            done(success());
        });
    }
    // Puts the report id back in front of the data, so frames holds what went out in full. The
    // index passed on is 0 for the first write. onWrite has to be set before the first command,
    // because calling an empty std::function throws.
    void sendReport(quint8 reportId, QByteArray data, WriteCallback done) override {
        frames.append(QByteArray(1, char(reportId)) + data);
        onWrite(*this, int(frames.size()) - 1, std::move(done));
    }
    void sendFeatureReport(quint8, QByteArray, WriteCallback done) override { done(Failure{QStringLiteral("no")}); }
    void receiveFeatureReport(quint8, FeatureCallback done) override { done(Failure{QStringLiteral("no")}); }

    void send(const QByteArray &payload) { emit inputReport(payload); }
    // Runs f on a later turn of the event loop; turns run in the order they were scheduled.
    void later(std::function<void()> f) { QTimer::singleShot(0, this, std::move(f)); }

    QList<QByteArray> frames;
    OnWrite onWrite;

private:
    bool m_opened = false;
};

// Queues belong to addresses and outlive the channel objects that use them, so a test has to clear
// them explicitly.
void resetProcessState() {
    CommandChannel::resetAll();
    HidDevice::resetReportStates();
    HidRegistry::instance().reset();
}

} // namespace

class TestCommandChannel : public QObject {
    Q_OBJECT
private slots:
    void init() { resetProcessState(); }
    void cleanup() { resetProcessState(); }

    void frameOnTheWire_data();
    void frameOnTheWire();
    void oneCommandInFlightPerAddress();
    void unansweredCommand_data();
    void unansweredCommand();
    void queuedDelayHoldsTheNextWrite();
    void failedWriteStillReadsAndFreesTheQueue();
    void replyIsTheFirstReportAfterTheWrite_data();
    void replyIsTheFirstReportAfterTheWrite();
    void leftoverReportIsNotTheNextReply();
    void unplugMidCommand();
    void goneAddressCancelsEveryWaiter_data();
    void goneAddressCancelsEveryWaiter();
    void unboundAddressFailsAndQueueGoesOn();
};

void TestCommandChannel::frameOnTheWire_data() {
    QTest::addColumn<Bytes>("command");
    QTest::addColumn<int>("reportId");
    QTest::addColumn<QByteArray>("data"); // the given data bytes; the rest of the 64 must be 0

    QTest::newRow("eleven values") << Bytes{0, 85, 15, 174, 10, 47, 1, 1, 1, 0, 4} << 0
                                   << bytes({85, 15, 174, 10, 47, 1, 1, 1, 0, 4});
    // Each value is reduced to its low byte: 256 becomes 0, 597 becomes 85, 259 becomes 3, 300
    // becomes 44 and 511 stays 255 after losing 256. The report id in the first place is reduced
    // the same way.
    QTest::newRow("values above 255 wrap") << Bytes{256, 85 + 512, 3 + 256, 300, 511} << 0 << bytes({85, 3, 44, 255});
    QTest::newRow("negative values wrap") << Bytes{0, 85, 237, -1, -256} << 0 << bytes({85, 237, 255, 0});
    QTest::newRow("report id 0") << kVersion << 0 << bytes({85, 3});
    QTest::newRow("report id 6") << Bytes{6, 12, 56, 0, 1} << 6 << bytes({12, 56, 0, 1});

    Bytes full{0, 85, 14};
    QByteArray fullData = bytes({85, 14});
    // Position 0 is the report id and is not part of the data, so 65 positions fill 64 data bytes.
    // Each further byte holds its own position, which makes a shifted byte visible.
    for (int position = 3; position < CommandChannel::kFrameSize; ++position) {
        full.append(position);
        fullData.append(char(position));
    }
    QTest::newRow("all 65 positions") << full << 0 << fullData;
}

void TestCommandChannel::frameOnTheWire() {
    QFETCH(Bytes, command);
    QFETCH(int, reportId);
    QFETCH(QByteArray, data);

    VirtualMouseFixture f;
    const Result<QByteArray> reply = finishTask(f.channel().sendDeviceData(command));
    QVERIFY(reply.ok());
    QVERIFY2(!reply.value().isEmpty(), "the firmware answers every command of the table");

    QCOMPARE(f.device->written().size(), 1);
    const auto &written = f.device->written().first();
    QCOMPARE(int(written.reportId), reportId);
    QCOMPARE(written.data.size(), 64);
    QCOMPARE(written.data, data + QByteArray(64 - data.size(), '\0'));
}

void TestCommandChannel::oneCommandInFlightPerAddress() {
    VirtualMouseFixture f;
    // Makes each reply of the mouse slow enough that a second frame sent too early would show in
    // the write times.
    f.device->latencyMs = 40;
    auto *receiver = f.hid.plugMouse(MouseFirmware::Flavour::Dongle);
    const QString receiverAddress = HidRegistry::instance().registerDevice(receiver).address;

    // Two callers with channel objects of their own share the address's handle and queue.
    CommandChannel page(f.entry.address);
    CommandChannel connectSequence(f.entry.address);
    QCOMPARE(page.getHID(), connectSequence.getHID());
    QCOMPARE(&page.commandQueueWrapper(), &connectSequence.commandQueueWrapper());
    QCOMPARE(page.getVendorIdId(), 43172);
    QCOMPARE(page.getProductId(), 1);

    // All three items use the clock of the same device, the receiver's too, so their times can be
    // compared.
    const Clock clock = deviceClock(f.device);
    auto version = track(page.sendDeviceData(kVersion), clock);
    auto status = track(connectSequence.sendDeviceData(kConnectStatus), clock);
    // Another address has a queue of its own and does not wait for the slow mouse.
    auto other = track(CommandChannel(receiverAddress).sendDeviceData(kVersion), clock);
    QVERIFY(page.commandQueueWrapper().isFlushing);

    QTRY_VERIFY(status->done());
    // No wait is needed: the slow mouse has answered two commands by now, and the receiver had
    // nothing else to do.
    QVERIFY(other->done());
    QVERIFY2(other->atMs < version->atMs, "the receiver's command waited for the mouse's queue");

    const auto &written = f.device->written();
    QCOMPARE(written.size(), 2);
    // The report id is no longer in the data, so the third value of the command is found at index
    // 1.
    QCOMPARE(quint8(written[0].data[1]), quint8(3));
    QCOMPARE(quint8(written[1].data[1]), quint8(237));
    QVERIFY2(written[1].atMs - written[0].atMs >= 40, "the second frame went out before the first reply");
    QVERIFY(version->atMs <= written[1].atMs);
    QCOMPARE(version->code(), 3);
    QCOMPARE(status->code(), 237);
    QCOMPARE(other->code(), 3);
    QVERIFY(!page.commandQueueWrapper().isFlushing);
}

void TestCommandChannel::unansweredCommand_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("silent device") << "silent";
    QTest::newRow("dropped reply") << "drop";
}

void TestCommandChannel::unansweredCommand() {
    QFETCH(QString, fault);
    VirtualMouseFixture f;
    if (fault == QLatin1String("silent"))
        f.device->silent = true;
    else
        f.device->dropReplies = 1;

    CommandChannel channel = f.channel();
    const Clock clock = deviceClock(f.device);
    auto first = track(channel.sendDeviceData(kVersion), clock);
    auto second = track(channel.sendDeviceData(kConnectStatus), clock);
    // Waits until the first frame is out before the device starts answering again; otherwise the
    // first command might get a reply after all.
    QTRY_COMPARE(f.device->written().size(), 1);
    f.device->silent = false; // the device comes back for the next command

    QTRY_VERIFY_WITH_TIMEOUT(second->done(), 3 * kTimeoutMs);
    // A missing answer is not an error: the command ends successfully with no bytes, and the queue
    // moves on to the second one.
    QVERIFY(first->emptyReply());
    const auto &written = f.device->written();
    QCOMPARE(written.size(), 2);
    QVERIFY2(first->atMs - written[0].atMs >= kTimeoutMs, qPrintable(QString::number(first->atMs - written[0].atMs)));
    QVERIFY(written[1].atMs - written[0].atMs >= kTimeoutMs);
    QCOMPARE(second->code(), 237);
    QVERIFY(!channel.commandQueueWrapper().isFlushing);
}

void TestCommandChannel::queuedDelayHoldsTheNextWrite() {
    VirtualMouseFixture f;
    CommandChannel channel = f.channel();
    const Clock clock = deviceClock(f.device);
    auto first = track(channel.sendDeviceData(kVersion), clock);
    auto delay = track(channel.timeout(200), clock);
    auto second = track(channel.sendDeviceData(kConnectStatus), clock);

    QTRY_VERIFY_WITH_TIMEOUT(second->done(), 2000);
    const auto &written = f.device->written();
    QCOMPARE(written.size(), 2);
    const qint64 held = written[1].atMs - written[0].atMs;
    QVERIFY2(held >= 200, qPrintable(QString::number(held)));
    // Had the delay been handled as a command, its read would have held the queue for the full
    // time-out.
    QVERIFY2(held < kTimeoutMs, qPrintable(QString::number(held))); // a delay is not a read
    QVERIFY(delay->atMs - first->atMs >= 200);
    QVERIFY(delay->atMs <= written[1].atMs);
    QCOMPARE(first->code(), 3);
    QCOMPARE(second->code(), 237);
}

void TestCommandChannel::failedWriteStillReadsAndFreesTheQueue() {
    VirtualMouseFixture f;
    f.device->failWrites = true;
    CommandChannel channel = f.channel();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to write command:.*write failed")));

    QElapsedTimer clock;
    clock.start();
    // The failed write shows in the warning and not in the result, which is successful and empty,
    // just as with an unanswered command.
    const Result<QByteArray> failed = finishTask(channel.sendDeviceData(kVersion));
    QVERIFY(failed.ok());
    QVERIFY(failed.value().isEmpty());
    QVERIFY2(clock.elapsed() >= kTimeoutMs, "a failed write still costs the reply read");
    QVERIFY(f.device->written().isEmpty());
    QVERIFY(!channel.commandQueueWrapper().isFlushing);
    QVERIFY(channel.commandQueueWrapper().commandQueue.empty());

    f.device->failWrites = false;
    clock.restart();
    const Result<QByteArray> next = finishTask(channel.sendDeviceData(kConnectStatus));
    QVERIFY(next.ok());
    QVERIFY(next.value().size() > 1);
    QCOMPARE(quint8(next.value()[1]), quint8(237));
    // The failure leaves nothing behind: the next command gets its reply without running into the
    // time-out.
    QVERIFY(clock.elapsed() < kTimeoutMs);
}

void TestCommandChannel::replyIsTheFirstReportAfterTheWrite_data() {
    // When, relative to the write's completion, the device's answer reaches the program.
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("writeFails");

    QTest::newRow("during the write call") << "during" << false;
    QTest::newRow("before the write completes") << "before" << false;
    QTest::newRow("after the write completes") << "after" << false;
    // More notifications than the handle holds come after the answer, before the read starts:
    // those are dropped, the answer is not.
    QTest::newRow("a flood follows the answer before the write completes") << "flood" << false;
    // The read follows even a failed write, and takes whatever comes.
    QTest::newRow("write fails, answer still comes") << "before" << true;
}

void TestCommandChannel::replyIsTheFirstReportAfterTheWrite() {
    QFETCH(QString, when);
    QFETCH(bool, writeFails);

    ScriptedDevice device;
    const QString address = HidRegistry::instance().registerDevice(&device).address;
    const QByteArray answer = bytes({170, 3, 1, 2});
    // The order of the calls to later() is the order of events: for "before" the answer is queued
    // ahead of the write's completion. For "during" and "flood" it is sent inside the write call
    // itself.
    device.onWrite = [&](ScriptedDevice &d, int, PlatformHidDevice::WriteCallback done) {
        const Status status = writeFails ? Status(Failure{QStringLiteral("stalled")}) : success();
        if (when == QLatin1String("during"))
            d.send(answer);
        if (when == QLatin1String("before"))
            d.later([&d, answer] { d.send(answer); });
        if (when == QLatin1String("flood")) {
            d.send(answer);
            // Three times as many reports as the handle holds. If it dropped the oldest to make
            // room, the answer would be lost.
            for (int i = 0; i < 3 * HidDevice::kMaxHeldReports; ++i)
                d.send(bytes({170, 250, 0, 0, 0, 0, 0, 0, 16, i % 6 + 1, 4}));
        }
        d.later([done, status] { done(status); });
        if (when == QLatin1String("after"))
            QTimer::singleShot(5, &d, [&d, answer] { d.send(answer); });
    };
    if (writeFails)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to write command:.*stalled")));

    CommandChannel channel(address);
    // A notification that came before the command was written is not its reply, even when it
    // arrived in the very millisecond the command starts.
    device.send(bytes({170, 250, 0, 0, 0, 0, 0, 0, 16}));
    QElapsedTimer clock;
    clock.start();
    const Result<QByteArray> reply = finishTask(channel.sendDeviceData(kVersion));
    QVERIFY(reply.ok());
    // Also shows that the report sent before the command was passed over, since that one begins
    // with 170, 250.
    QCOMPARE(reply.value(), answer);
    QVERIFY(clock.elapsed() < kTimeoutMs);
    QCOMPARE(device.frames.size(), 1);
}

void TestCommandChannel::leftoverReportIsNotTheNextReply() {
    ScriptedDevice device;
    const QString address = HidRegistry::instance().registerDevice(&device).address;
    // The first command draws two reports; the second of them comes before the next write.
    device.onWrite = [](ScriptedDevice &d, int index, PlatformHidDevice::WriteCallback done) {
        d.later([&d, index] { d.send(bytes({170, 100 + index})); });
        // Queued after the answer and ahead of the completion, so it arrives when the first reply
        // has already been decided. If it were kept, the second command would get 170, 48, 85
        // instead of 170, 101.
        if (index == 0)
            d.later([&d] { d.send(bytes({170, 48, 85})); });
        d.later([done] { done(success()); });
    };

    CommandChannel channel(address);
    QElapsedTimer clock;
    clock.start();
    auto first = track(channel.sendDeviceData(kVersion), [&clock] { return clock.elapsed(); });
    auto second = track(channel.sendDeviceData(kConnectStatus), [&clock] { return clock.elapsed(); });
    QTRY_VERIFY(second->done());
    QCOMPARE(first->reply->value(), bytes({170, 100}));
    QCOMPARE(second->reply->value(), bytes({170, 101}));
    QVERIFY(second->atMs < kTimeoutMs);
}

void TestCommandChannel::unplugMidCommand() {
    VirtualMouseFixture f;
    f.device->latencyMs = 400; // the answer would come well within the time-out
    CommandChannel channel = f.channel();
    const Clock clock = deviceClock(f.device);
    auto command = track(channel.sendDeviceData(kVersion), clock);
    // Queued behind the command, this short delay ends once the queue has moved on, so waiting for
    // it covers both.
    auto after = track(channel.timeout(1), clock);

    QTRY_COMPARE(f.device->written().size(), 1);
    // The device is unplugged but its address is not released. The command therefore runs into its
    // time-out with an empty reply, and is not cancelled as in the next test.
    f.hid.unplug(f.device); // the answer is still on its way and never arrives

    QTRY_VERIFY_WITH_TIMEOUT(after->done(), 3 * kTimeoutMs);
    QVERIFY(command->emptyReply());
    QVERIFY(command->atMs - f.device->written()[0].atMs >= kTimeoutMs);
    QVERIFY(!channel.commandQueueWrapper().isFlushing);
}

void TestCommandChannel::goneAddressCancelsEveryWaiter_data() {
    QTest::addColumn<bool>("resetChannels"); // else the mouse is unplugged and its address released
    QTest::newRow("unplugged and released") << false;
    QTest::newRow("channels reset") << true;
}

// The command waiting for its reply and everything queued behind it end as cancelled, instead of
// being left suspended (a released address) or run against a handle that is no longer there.
void TestCommandChannel::goneAddressCancelsEveryWaiter() {
    QFETCH(bool, resetChannels);
    VirtualMouseFixture f;
    f.device->silent = true; // the command waits for its reply until the address goes
    CommandChannel channel = f.channel();
    const Clock clock = deviceClock(f.device);
    auto waiting = track(channel.sendDeviceData(kVersion), clock);
    auto queued = track(channel.sendDeviceData(kConnectStatus), clock);
    auto delay = track(channel.timeout(1), clock);
    QTRY_COMPARE(f.device->written().size(), 1);
    // Confirms that the command is still pending, so that its end below comes from the address
    // going away.
    QVERIFY(!waiting->done());

    if (resetChannels) {
        CommandChannel::resetAll();
    } else {
        f.hid.unplug(f.device);
        HidRegistry::instance().release(f.device);
    }

    // The delay is checked for its end alone, because its Outcome does not record whether it was
    // cancelled.
    QTRY_VERIFY(waiting->done() && queued->done() && delay->done());
    QVERIFY(waiting->reply->failedAs(Failure::Kind::Cancelled));
    QVERIFY(queued->reply->failedAs(Failure::Kind::Cancelled));
    QCOMPARE(f.device->written().size(), 1); // nothing queued was written after the address went
}

void TestCommandChannel::unboundAddressFailsAndQueueGoesOn() {
    VirtualMouseFixture f;
    // Nothing is registered under this address. The channel can still be created and has a queue,
    // but its ids are -1.
    CommandChannel nowhere(QStringLiteral("no-such-address"));
    QCOMPARE(nowhere.getVendorIdId(), -1);
    QCOMPARE(nowhere.getProductId(), -1);

    QElapsedTimer clock;
    clock.start();
    const Clock elapsed = [&clock] { return clock.elapsed(); };
    auto first = track(nowhere.sendDeviceData(kVersion), elapsed);
    // A delay needs no device, so it ends normally between two commands that fail.
    auto delay = track(nowhere.timeout(0), elapsed);
    auto second = track(nowhere.getDeviceData(kVersion), elapsed);
    QTRY_VERIFY(second->done());

    QVERIFY(first->reply && !first->reply->ok());
    QVERIFY(delay->done());
    QVERIFY(!second->reply->ok());
    QVERIFY2(second->atMs < kTimeoutMs, "a read that cannot happen does not wait");
    QVERIFY(!nowhere.commandQueueWrapper().isFlushing);
    // The fixture's mouse is registered under another address, and none of these commands may end
    // up there.
    QVERIFY(f.device->written().isEmpty());
}

QTEST_GUILESS_MAIN(TestCommandChannel)
#include "test_commandchannel.moc"
