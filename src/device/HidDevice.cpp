#include "device/HidDevice.h"

#include "device/platform/DeviceLog.h"

#include <QDateTime>
#include <QHash>
#include <QTimer>

namespace kv20 {

namespace {
Failure cancelled() {
    return Failure::cancelled(QStringLiteral("cancelled: the device went away"));
}

HidDevice::TraceSink &traceSink() {
    static HidDevice::TraceSink sink;
    return sink;
}
QHash<QString, std::shared_ptr<void>> &reportStates() {
    static QHash<QString, std::shared_ptr<void>> states;
    return states;
}
// The bound handles alive now, by address: a released address cancels what they wait for.
QMultiHash<QString, HidDevice *> &liveHandles() {
    // Never destroyed: handles kept in other static tables are destroyed at exit, in an order
    // across files that nobody controls, and each removes itself from here.
    static auto *handles = new QMultiHash<QString, HidDevice *>;
    return *handles;
}

// What a cancelled caller does next may destroy another of these handles: each is looked up
// again before it is touched.
template <typename Cancel> void cancelLive(const QMultiHash<QString, HidDevice *> &handles, Cancel cancel) {
    for (auto it = handles.cbegin(); it != handles.cend(); ++it)
        if (liveHandles().contains(it.key(), it.value()))
            cancel(it.value());
}
} // namespace

qint64 HidDevice::nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

void HidDevice::setTraceSink(TraceSink sink) {
    traceSink() = std::move(sink);
}

QString HidDevice::hexLine(const QByteArray &bytes) {
    QString line;
    line.reserve(bytes.size() * 3);
    for (int i = 0; i < bytes.size(); ++i) {
        if (i)
            line += QLatin1Char(' ');
        line += QString::number(quint8(bytes[i]), 16).rightJustified(2, QLatin1Char('0'));
    }
    return line;
}

void HidDevice::resetReportStates() {
    const auto states = std::exchange(reportStates(), {});
    for (const auto &state : states)
        cancelWaiters(*std::static_pointer_cast<ReportState>(state));
    const auto handles = liveHandles();
    cancelLive(handles, [](HidDevice *handle) { handle->cancelPending(); });
}

void HidDevice::cancelWaiters(ReportState &state) {
    // Nothing reaches these waiters any more; their reads end through their handles (cancelPending)
    // or, for a handle already gone, their time-out.
    const auto waiters = std::exchange(state.waiters, {});
    state.buffer.clear();
    state.openMark.reset();
}

QStringList HidDevice::reportStateAddresses() {
    return reportStates().keys();
}

std::shared_ptr<HidDevice::ReportState> HidDevice::stateFor(const QString &address, bool create) {
    auto &states = reportStates();
    auto it = states.find(address);
    if (it != states.end())
        return std::static_pointer_cast<ReportState>(it.value());
    if (!create)
        return nullptr;
    static const bool releasing = [] {
        HidRegistry::instance().addReleaseHook([](const QString &released) {
            auto state = reportStates().take(released);
            if (state)
                cancelWaiters(*std::static_pointer_cast<ReportState>(state));
            // Reads and writes of the unplugged device end now, not after their time-out or
            // whenever the platform drops them.
            QMultiHash<QString, HidDevice *> handles;
            for (HidDevice *handle : liveHandles().values(released))
                handles.insert(released, handle);
            cancelLive(handles, [](HidDevice *handle) { handle->cancelPending(); });
        });
        return true;
    }();
    Q_UNUSED(releasing);
    auto state = std::make_shared<ReportState>();
    state->address = address;
    states.insert(address, state);
    return state;
}

HidDevice::HidDevice(const QString &addr) : m_open(std::make_shared<OpenState>()) {
    const auto &cache = HidRegistry::instance().hid_cache();
    auto it = cache.find(addr);
    if (it == cache.end() || !it->_device)
        return;
    m_bound = true;
    m_device = it->_device;
    vendorId = it->vendorId;
    productId = it->productId;
    address = it->address;
    interface = it->interface;
    productName = it->productName.value_or(QString());
    m_state = stateFor(address, true);
    liveHandles().insert(address, this);
    startOpen();
}

HidDevice::~HidDevice() {
    if (m_bound)
        liveHandles().remove(address, this);
    cancelPending();
}

void HidDevice::cancelPending() {
    // Resumed callers see a failure and do not touch this handle again.
    for (const auto &waiter : std::exchange(m_open->waiters, {}))
        waiter.resolve(cancelled());
    for (const auto &pending : std::exchange(m_pending, {}))
        pending.cancel();
}

template <typename T> void HidDevice::track(const Completion<T> &completion, T cancelledValue) {
    std::erase_if(m_pending, [](const Pending &p) { return p.isResolved(); });
    m_pending.push_back({[completion] { return completion.isResolved(); },
                         [completion, value = std::move(cancelledValue)] { completion.resolve(value); }});
}

// Runs apart from the handle, which may be gone before the platform answers. A platform device
// deleted with the open still queued drops the callback: that ends the open as well.
QCoro::Task<> HidDevice::finishOpen(std::shared_ptr<OpenState> open, Completion<Status> opened, QString address) {
    const Status status = co_await opened;
    if (!status.ok() && !status.failedAs(Failure::Kind::Cancelled))
        qCWarning(lcDevice).noquote() << "Failed to open HID device" << address << ":" << status.error();
    open->pending = false;
    for (const auto &waiter : std::exchange(open->waiters, {}))
        waiter.resolve(success());
}

void HidDevice::startOpen() {
    if (!m_bound || !m_device || m_device->isOpened() || m_open->pending)
        return;
    m_open->pending = true;
    auto opened = Completion<Status>::abandonedAs(cancelled());
    m_device->open([resolver = opened.resolver()](Status status) { resolver.resolve(std::move(status)); });
    finishOpen(m_open, opened, address);
    setupListeners();
}

QCoro::Task<> HidDevice::open() {
    startOpen();
    co_await waitForOpen();
}

QCoro::Task<Status> HidDevice::waitForOpen() {
    if (!m_open->pending)
        co_return success();
    Completion<Status> opened;
    m_open->waiters.push_back(opened);
    co_return co_await opened;
}

void HidDevice::deliver(const QString &address, const QByteArray &payload) {
    if (auto &sink = traceSink())
        sink(QStringLiteral("< ") + hexLine(payload));
    // Every bound handle made the state before the listener was installed; without it the address
    // was released, and a report still on its way from the unplugged device has no reader.
    auto state = stateFor(address, false);
    if (!state)
        return;
    const quint64 seq = state->nextSeq++;
    if (!state->waiters.empty()) {
        auto waiter = std::move(state->waiters.front());
        state->waiters.pop_front();
        waiter(payload);
        return;
    }
    hold(*state, {nowMs(), seq, payload});
}

void HidDevice::hold(ReportState &state, Record record) {
    auto &buffer = state.buffer;
    buffer.push_back(std::move(record));
    if (int(buffer.size()) <= kMaxHeldReports)
        return;
    // The oldest goes first, except the reply of a command whose read is about to start: the
    // first report at or after its mark.
    auto victim = buffer.begin();
    if (state.openMark && victim->seq >= *state.openMark)
        ++victim;
    buffer.erase(victim);
    ++state.dropped;
    if (state.dropLogScheduled)
        return;
    state.dropLogScheduled = true;
    // One line per burst: a flood of a thousand reports a second must not become a thousand lines.
    QTimer::singleShot(kDropLogIntervalMs, [address = state.address] {
        auto state = stateFor(address, false);
        if (!state)
            return;
        qCWarning(lcDevice).noquote() << "Dropped" << state->dropped << "input reports of" << address
                                      << "that no command read";
        state->dropped = 0;
        state->dropLogScheduled = false;
    });
}

void HidDevice::setupListeners() {
    if (!m_bound || !m_device || m_device->reportQueueInstalled)
        return;
    m_device->reportQueueInstalled = true;
    PlatformHidDevice *device = m_device;
    QObject::connect(device, &PlatformHidDevice::inputReport, device,
                     [device, addr = address](const QByteArray &payload) {
                         deliver(addr, payload);
                         if (device->notificationHandler) {
                             // Copy: the handler may replace the slot while it runs.
                             auto handler = device->notificationHandler;
                             handler(payload);
                         }
                     });
}

void HidDevice::addListeners(std::function<void(const QByteArray &)> handler) {
    if (!m_bound || !m_device)
        return;
    m_device->notificationHandler = std::move(handler);
}

void HidDevice::fastForwardGlobalBuffer(qint64 timeMs) {
    if (!m_state)
        return;
    auto &buffer = m_state->buffer;
    while (!buffer.empty() && buffer.front().currTime < timeMs)
        buffer.pop_front();
}

quint64 HidDevice::inputMark() {
    if (!m_state)
        return 0;
    const auto displaced = std::exchange(m_state->waiters, {});
    m_state->openMark = m_state->nextSeq;
    return m_state->nextSeq;
}

int HidDevice::heldReportCount() const {
    return m_state ? int(m_state->buffer.size()) : 0;
}

void HidDevice::takeOrWait(ReportCallback callback) {
    if (!m_state->buffer.empty()) {
        QByteArray message = std::move(m_state->buffer.front().message);
        m_state->buffer.pop_front();
        callback(message);
        return;
    }
    m_state->waiters.push_back(std::move(callback));
}

void HidDevice::read(ReportCallback callback) {
    if (!m_state)
        return;
    // A waiter left behind by an earlier, timed-out read is discarded here. One still waiting is
    // resumed (cancelled) only once this read is in place, so that it finds a consistent state.
    const auto displaced = std::exchange(m_state->waiters, {});
    fastForwardGlobalBuffer(nowMs());
    takeOrWait(std::move(callback));
}

void HidDevice::readSince(quint64 mark, ReportCallback callback) {
    if (!m_state)
        return;
    const auto displaced = std::exchange(m_state->waiters, {});
    m_state->openMark.reset();
    auto &buffer = m_state->buffer;
    while (!buffer.empty() && buffer.front().seq < mark)
        buffer.pop_front();
    takeOrWait(std::move(callback));
}

QCoro::Task<Result<QByteArray>> HidDevice::timedRead(std::optional<quint64> mark) {
    if (!m_state)
        co_return Failure{QStringLiteral("No report state for an unbound device")};
    // The waiter holds the only Resolver: a read displaced by the next one, or whose address is
    // released, ends as cancelled instead of waiting for a report that cannot reach it.
    auto reply = Completion<Result<QByteArray>>::abandonedAs(cancelled());
    auto callback = [resolver = reply.resolver()](const QByteArray &payload) { resolver.resolve(payload); };
    if (mark)
        readSince(*mark, std::move(callback));
    else
        read(std::move(callback));
    if (!reply.isResolved()) {
        reply.resolveAfter(kReadTimeoutMs, QByteArray());
        track(reply, Result<QByteArray>(cancelled()));
    }
    co_return co_await reply;
}

QCoro::Task<Result<QByteArray>> HidDevice::readP() {
    return timedRead(std::nullopt);
}

QCoro::Task<Result<QByteArray>> HidDevice::readPSince(quint64 mark) {
    return timedRead(mark);
}

QCoro::Task<Status> HidDevice::hid_write(QByteArray frame) {
    if (Status open = co_await waitForOpen(); !open.ok())
        co_return open;
    if (!m_bound || !m_device || frame.isEmpty())
        co_return success();
    if (auto &sink = traceSink())
        sink(QStringLiteral("> ") + hexLine(frame));
    auto written = Completion<Status>::abandonedAs(cancelled());
    track(written, Status(cancelled()));
    m_device->sendReport(quint8(frame[0]), frame.mid(1),
                         [resolver = written.resolver()](Status status) { resolver.resolve(std::move(status)); });
    co_return co_await written;
}

QCoro::Task<Result<QByteArray>> HidDevice::hid_send_feature_report(quint8 reportId, QByteArray bytes) {
    if (Status open = co_await waitForOpen(); !open.ok())
        co_return open.failure();
    if (!m_bound || !m_device)
        co_return Failure{QStringLiteral("The device is not bound")};
    auto sent = Completion<Status>::abandonedAs(cancelled());
    track(sent, Status(cancelled()));
    m_device->sendFeatureReport(reportId, bytes.mid(1),
                                [resolver = sent.resolver()](Status status) { resolver.resolve(std::move(status)); });
    Status status = co_await sent;
    if (!status.ok())
        co_return status.failure();
    co_return co_await hid_get_feature_report(reportId);
}

QCoro::Task<Result<QByteArray>> HidDevice::hid_get_feature_report(quint8 reportId, QByteArray) {
    if (Status open = co_await waitForOpen(); !open.ok())
        co_return open.failure();
    if (!m_bound || !m_device)
        co_return Failure{QStringLiteral("The device is not bound")};
    auto received = Completion<Result<QByteArray>>::abandonedAs(cancelled());
    track(received, Result<QByteArray>(cancelled()));
    m_device->receiveFeatureReport(
        reportId, [resolver = received.resolver()](Result<QByteArray> data) { resolver.resolve(std::move(data)); });
    co_return co_await received;
}

} // namespace kv20
