#include "device/HidDevice.h"

#include <QDateTime>
#include <QHash>

namespace kv20 {

namespace {
HidDevice::TraceSink &traceSink() {
    static HidDevice::TraceSink sink;
    return sink;
}
QHash<QString, std::shared_ptr<void>> &reportStates() {
    static QHash<QString, std::shared_ptr<void>> states;
    static const bool releasing = [] {
        HidRegistry::instance().addReleaseHook([](const QString &address) { states.remove(address); });
        return true;
    }();
    Q_UNUSED(releasing);
    return states;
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
    reportStates().clear();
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
    auto state = std::make_shared<ReportState>();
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
    startOpen();
}

void HidDevice::startOpen() {
    if (!m_bound || !m_device || m_device->isOpened() || m_open->pending)
        return;
    m_open->pending = true;
    m_device->open([open = m_open, addr = address](Status status) {
        if (!status.ok())
            qCWarning(lcDevice).noquote() << "Failed to open HID device" << addr << ":" << status.error();
        open->pending = false;
        for (const auto &waiter : std::exchange(open->waiters, {}))
            waiter.resolve(Done{});
    });
    setupListeners();
}

QCoro::Task<> HidDevice::open() {
    startOpen();
    co_await waitForOpen();
}

QCoro::Task<> HidDevice::waitForOpen() {
    if (!m_open->pending)
        co_return;
    Completion<Done> opened;
    m_open->waiters.push_back(opened);
    co_await opened;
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
    state->buffer.push_back({nowMs(), seq, payload});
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
    m_state->waiters.clear();
    return m_state->nextSeq;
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
    // A waiter left behind by an earlier, timed-out read is discarded here.
    m_state->waiters.clear();
    fastForwardGlobalBuffer(nowMs());
    takeOrWait(std::move(callback));
}

void HidDevice::readSince(quint64 mark, ReportCallback callback) {
    if (!m_state)
        return;
    m_state->waiters.clear();
    auto &buffer = m_state->buffer;
    while (!buffer.empty() && buffer.front().seq < mark)
        buffer.pop_front();
    takeOrWait(std::move(callback));
}

QCoro::Task<Result<QByteArray>> HidDevice::timedRead(std::optional<quint64> mark) {
    if (!m_state)
        co_return Failure{QStringLiteral("No report state for an unbound device")};
    Completion<QByteArray> reply;
    auto callback = [reply](const QByteArray &payload) { reply.resolve(payload); };
    if (mark)
        readSince(*mark, callback);
    else
        read(callback);
    if (!reply.isResolved())
        reply.resolveAfter(kReadTimeoutMs, QByteArray());
    co_return co_await reply;
}

QCoro::Task<Result<QByteArray>> HidDevice::readP() {
    return timedRead(std::nullopt);
}

QCoro::Task<Result<QByteArray>> HidDevice::readPSince(quint64 mark) {
    return timedRead(mark);
}

QCoro::Task<Status> HidDevice::hid_write(QByteArray frame) {
    co_await waitForOpen();
    if (!m_bound || !m_device || frame.isEmpty())
        co_return success();
    if (auto &sink = traceSink())
        sink(QStringLiteral("> ") + hexLine(frame));
    Completion<Status> written;
    m_device->sendReport(quint8(frame[0]), frame.mid(1), [written](Status status) { written.resolve(status); });
    co_return co_await written;
}

QCoro::Task<Result<QByteArray>> HidDevice::hid_send_feature_report(quint8 reportId, QByteArray bytes) {
    co_await waitForOpen();
    if (!m_bound || !m_device)
        co_return Failure{QStringLiteral("The device is not bound")};
    Completion<Status> sent;
    m_device->sendFeatureReport(reportId, bytes.mid(1), [sent](Status status) { sent.resolve(status); });
    Status status = co_await sent;
    if (!status.ok())
        co_return status.failure();
    co_return co_await hid_get_feature_report(reportId);
}

QCoro::Task<Result<QByteArray>> HidDevice::hid_get_feature_report(quint8 reportId, QByteArray) {
    co_await waitForOpen();
    if (!m_bound || !m_device)
        co_return Failure{QStringLiteral("The device is not bound")};
    Completion<Result<QByteArray>> received;
    m_device->receiveFeatureReport(reportId,
                                   [received](Result<QByteArray> data) { received.resolve(std::move(data)); });
    co_return co_await received;
}

} // namespace kv20
