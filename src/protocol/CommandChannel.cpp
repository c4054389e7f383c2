#include "protocol/CommandChannel.h"

#include "common/Completion.h"

#include <QCoroTimer>
#include <QHash>

#include <chrono>

Q_LOGGING_CATEGORY(lcProtocol, "kv20.protocol")

namespace kv20 {

namespace {
QHash<QString, std::shared_ptr<HidDevice>> &handles() {
    static QHash<QString, std::shared_ptr<HidDevice>> map;
    return map;
}
QHash<QString, std::shared_ptr<CommandChannel::CommandQueue>> &queues() {
    static QHash<QString, std::shared_ptr<CommandChannel::CommandQueue>> map;
    return map;
}
std::shared_ptr<CommandChannel::CommandQueue> queueFor(const QString &address) {
    auto &map = queues();
    auto it = map.find(address);
    if (it == map.end())
        it = map.insert(address, std::make_shared<CommandChannel::CommandQueue>());
    return it.value();
}
} // namespace

CommandChannel::CommandChannel(const QString &address) : m_address(address) {
    if (!handles().contains(address))
        handles().insert(address, std::make_shared<HidDevice>(address));
}

std::shared_ptr<HidDevice> CommandChannel::getHID() const {
    auto it = handles().find(m_address);
    if (it == handles().end())
        it = handles().insert(m_address, std::make_shared<HidDevice>(m_address));
    return it.value();
}

int CommandChannel::getVendorIdId() const { return getHID()->vendorId; }
int CommandChannel::getProductId() const { return getHID()->productId; }

void CommandChannel::refresh(const QString &address) {
    m_address = address;
    handles().insert(address, std::make_shared<HidDevice>(address));
}

CommandChannel::CommandQueue &CommandChannel::commandQueueWrapper() const { return *queueFor(m_address); }

void CommandChannel::resetAll() {
    handles().clear();
    queues().clear();
}

QByteArray CommandChannel::buildFrame(const Bytes &bytes) {
    QByteArray frame(kFrameSize, '\0');
    const int n = std::min<int>(bytes.size(), kFrameSize);
    for (int i = 0; i < n; ++i)
        frame[i] = char(quint8(bytes[i] & 0xFF));
    return frame;
}

QCoro::Task<Result<QByteArray>> CommandChannel::enqueue(std::variant<Get, Delay> args) {
    Completion<Result<QByteArray>> result;
    auto queue = queueFor(m_address);
    queue->commandQueue.push_back({std::move(args), [result](Result<QByteArray> r) { result.resolve(std::move(r)); }});
    if (!queue->isFlushing)
        runQueue(m_address);
    co_return co_await result;
}

QCoro::Task<Result<QByteArray>> CommandChannel::sendDeviceData(Bytes bytes) { return enqueue(Get{std::move(bytes)}); }

QCoro::Task<Result<QByteArray>> CommandChannel::getDeviceData(Bytes bytes) { return enqueue(Get{std::move(bytes)}); }

QCoro::Task<> CommandChannel::timeout(int ms) { co_await enqueue(Delay{ms}); }

QCoro::Task<> CommandChannel::flushQueue() { return runQueue(m_address); }

QCoro::Task<> CommandChannel::runQueue(QString address) {
    auto queue = queueFor(address);
    if (queue->isFlushing)
        co_return;
    queue->isFlushing = true;
    while (!queue->commandQueue.empty()) {
        QueueItem item = std::move(queue->commandQueue.front());
        queue->commandQueue.pop_front();
        if (auto *delay = std::get_if<Delay>(&item.args)) {
            // A queued delay holds the next command back by at least its length; QCoro::sleepFor's
            // coarse timer may fire up to 5% early.
            QTimer pause;
            pause.setTimerType(Qt::PreciseTimer);
            pause.setSingleShot(true);
            pause.start(std::chrono::milliseconds(delay->ms));
            co_await pause;
            item.done(QByteArray());
        } else {
            // The handle is looked up per item: refresh() may have replaced it meanwhile.
            auto hid = CommandChannel(address).getHID();
            item.done(co_await exchange(hid, std::get<Get>(item.args).bytes));
        }
    }
    queue->isFlushing = false;
}

QCoro::Task<Result<QByteArray>> CommandChannel::exchange(std::shared_ptr<HidDevice> hid, Bytes bytes) {
    // The reader thread can hand the reply over before the write's completion arrives, so the
    // reply is whatever arrives after the write began, not after it finished.
    const quint64 mark = hid->inputMark();
    Status written = co_await hid->hid_write(buildFrame(bytes));
    if (!written.ok())
        qCWarning(lcProtocol).noquote() << "Failed to write command:" << written.error();
    co_return co_await hid->readPSince(mark);
}

QCoro::Task<Result<QByteArray>> CommandChannel::webhid_write_command(Bytes bytes) { return exchange(getHID(), std::move(bytes)); }

QCoro::Task<Result<QByteArray>> CommandChannel::webhid_read_command() {
    auto hid = getHID();
    co_return co_await hid->readP();
}

} // namespace kv20
