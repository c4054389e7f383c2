#include "protocol/CommandChannel.h"

#include "common/Completion.h"

#include <QCoroTimer>
#include <QHash>

#include <chrono>

Q_LOGGING_CATEGORY(lcProtocol, "kv20.protocol")

namespace kv20 {

namespace {
using Handles = QHash<QString, std::shared_ptr<HidDevice>>;
using Queues = QHash<QString, std::shared_ptr<CommandChannel::CommandQueue>>;

Failure cancelled() {
    return Failure::cancelled(QStringLiteral("cancelled: the device went away"));
}

// Fails what is still queued; the command being exchanged ends through its handle. Called once
// the queue and the handle are out of the tables, so that what the resumed callers do next (a
// new command, typically) finds the address gone instead of a half-removed entry.
void cancelQueue(const std::shared_ptr<CommandChannel::CommandQueue> &queue) {
    if (!queue)
        return;
    queue->cancelled = true;
    for (auto &item : std::exchange(queue->commandQueue, {}))
        item.done(cancelled());
}

// Both tables keep what belongs to an address only while the registry knows it. A command still
// queued for an unplugged device is cancelled with its queue.
struct Tables {
    Handles handles;
    Queues queues;
    Tables() {
        HidRegistry::instance().addReleaseHook([this](const QString &address) {
            handles.remove(address);
            auto queue = queues.take(address);
            cancelQueue(queue);
        });
    }
};
Tables &tables() {
    static Tables t;
    return t;
}
Handles &handles() {
    return tables().handles;
}
Queues &queues() {
    return tables().queues;
}

bool isRegistered(const QString &address) {
    return HidRegistry::instance().hid_cache().contains(address);
}

std::shared_ptr<HidDevice> newHandle(const QString &address) {
    auto hid = std::make_shared<HidDevice>(address);
    if (isRegistered(address))
        handles().insert(address, hid);
    return hid;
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
        newHandle(address);
}

std::shared_ptr<HidDevice> CommandChannel::getHID() const {
    auto it = handles().find(m_address);
    return it != handles().end() ? it.value() : newHandle(m_address);
}

int CommandChannel::getVendorIdId() const {
    return getHID()->vendorId;
}
int CommandChannel::getProductId() const {
    return getHID()->productId;
}

void CommandChannel::refresh(const QString &address) {
    m_address = address;
    newHandle(address);
}

CommandChannel::CommandQueue &CommandChannel::commandQueueWrapper() const {
    return *queueFor(m_address);
}

void CommandChannel::resetAll() {
    const Handles dropped = std::exchange(handles(), {});
    const Queues cancelledQueues = std::exchange(queues(), {});
    for (const auto &queue : cancelledQueues)
        cancelQueue(queue);
}

QStringList CommandChannel::heldAddresses() {
    QStringList addresses = handles().keys();
    for (const QString &address : queues().keys())
        if (!addresses.contains(address))
            addresses.append(address);
    return addresses;
}

QByteArray CommandChannel::buildFrame(const Bytes &bytes) {
    QByteArray frame(kFrameSize, '\0');
    const int n = std::min<int>(bytes.size(), kFrameSize);
    for (int i = 0; i < n; ++i) {
        // The commands that carry values from the user or a file (settings, keys, light mode)
        // refuse one that does not fit before they get here; the others build theirs in range. A
        // value outside 0-255 here is a fault of the caller, said in the log, not a value to send.
        if (bytes[i] < 0 || bytes[i] > 0xFF)
            qCWarning(lcProtocol).noquote()
                << "frame position" << i << "holds" << bytes[i] << "which is no byte; sent as" << (bytes[i] & 0xFF);
        frame[i] = char(quint8(bytes[i] & 0xFF));
    }
    return frame;
}

QCoro::Task<Result<QByteArray>> CommandChannel::enqueue(std::variant<Get, Delay> args) {
    // The queue item holds the only Resolver: an item dropped unanswered ends its caller as cancelled.
    auto result = Completion<Result<QByteArray>>::abandonedAs(cancelled());
    auto queue = queueFor(m_address);
    queue->commandQueue.push_back(
        {std::move(args), [resolver = result.resolver()](Result<QByteArray> r) { resolver.resolve(std::move(r)); }});
    if (!queue->isFlushing)
        runQueue(m_address);
    co_return co_await result;
}

QCoro::Task<Result<QByteArray>> CommandChannel::sendDeviceData(Bytes bytes) {
    return enqueue(Get{std::move(bytes)});
}

QCoro::Task<Result<QByteArray>> CommandChannel::getDeviceData(Bytes bytes) {
    return enqueue(Get{std::move(bytes)});
}

QCoro::Task<> CommandChannel::timeout(int ms) {
    co_await enqueue(Delay{ms});
}

QCoro::Task<> CommandChannel::flushQueue() {
    return runQueue(m_address);
}

QCoro::Task<> CommandChannel::runQueue(QString address) {
    auto queue = queueFor(address);
    if (queue->isFlushing)
        co_return;
    queue->isFlushing = true;
    while (!queue->commandQueue.empty() && !queue->cancelled) {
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
            item.done(queue->cancelled ? Result<QByteArray>(cancelled()) : Result<QByteArray>(QByteArray()));
        } else {
            // The handle is looked up per item: refresh() may have replaced it meanwhile.
            auto hid = CommandChannel(address).getHID();
            auto reply = co_await exchange(hid, std::get<Get>(item.args).bytes);
            item.done(queue->cancelled ? Result<QByteArray>(cancelled()) : std::move(reply));
        }
    }
    queue->isFlushing = false;
    // The address may have been released while the queue ran, or never known at all.
    if (!isRegistered(address) && queues().value(address) == queue)
        queues().remove(address);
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

QCoro::Task<Result<QByteArray>> CommandChannel::webhid_write_command(Bytes bytes) {
    return exchange(getHID(), std::move(bytes));
}

QCoro::Task<Result<QByteArray>> CommandChannel::webhid_read_command() {
    auto hid = getHID();
    co_return co_await hid->readP();
}

} // namespace kv20
