#pragma once

#include "common/Result.h"
#include "device/HidDevice.h"
#include "device/Wire.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <variant>

Q_DECLARE_LOGGING_CATEGORY(lcProtocol)

namespace kv20 {

using Bytes = QList<int>;

// One device address as a strict request/reply channel: per address there is one queue, and a
// command is written only after the previous one was answered or timed out. Channel objects hold
// only their address, so every channel of an address shares the handle and the queue.
class CommandChannel {
public:
    static constexpr int kFrameSize = wire::kFrameSize;

    struct Delay {
        int ms;
    };
    struct Get {
        Bytes bytes;
    };
    struct QueueItem {
        std::variant<Get, Delay> args;
        std::function<void(Result<QByteArray>)> done;
    };
    struct CommandQueue {
        bool isFlushing = false;
        // Set when the address is released or the channels are reset: what is still queued fails
        // as cancelled, and the running flush stops after its current item.
        bool cancelled = false;
        std::deque<QueueItem> commandQueue;
    };

    explicit CommandChannel(const QString &address);

    QString address() const { return m_address; }
    std::shared_ptr<HidDevice> getHID() const;
    int getVendorIdId() const;
    int getProductId() const;
    void refresh(const QString &address);
    CommandQueue &commandQueueWrapper() const;

    QCoro::Task<Result<QByteArray>> sendDeviceData(Bytes bytes = {});
    QCoro::Task<Result<QByteArray>> getDeviceData(Bytes bytes = {});
    QCoro::Task<> timeout(int ms);
    QCoro::Task<> flushQueue();
    QCoro::Task<Result<QByteArray>> webhid_write_command(Bytes bytes);
    QCoro::Task<Result<QByteArray>> webhid_read_command();

    static QByteArray buildFrame(const Bytes &bytes);
    // Drops every handle and queue; every command still queued or waiting for its reply fails as
    // cancelled.
    static void resetAll();
    // The addresses that have a handle or a queue, for checking that unplugged ones hold none.
    static QStringList heldAddresses();

private:
    QCoro::Task<Result<QByteArray>> enqueue(std::variant<Get, Delay> args);
    static QCoro::Task<> runQueue(QString address);
    static QCoro::Task<Result<QByteArray>> exchange(std::shared_ptr<HidDevice> hid, Bytes bytes);

    QString m_address;
};

} // namespace kv20
