#pragma once

#include "common/Completion.h"
#include "common/Result.h"
#include "device/HidRegistry.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv20 {

// A handle on one registered device. Input reports are buffered per address, shared by every
// handle of that address; a read takes the next report, the timed read gives up after 500 ms.
//
// Every wait ends: a read, a write or an open still pending when the handle is destroyed, or when
// its address is released (the device unplugged), completes with a cancelled failure.
class HidDevice {
public:
    static constexpr int kReadTimeoutMs = 500;
    // Reports nobody reads are kept up to this number. The mouse sends notifications on its own
    // (a DPI button held down, a battery change), and a connected page may send no command for
    // hours: the listeners get each notification as it arrives, the buffer only serves replies.
    static constexpr int kMaxHeldReports = 8;
    // Dropped reports are counted and logged once per this many milliseconds of dropping.
    static constexpr int kDropLogIntervalMs = 1000;

    using ReportCallback = std::function<void(const QByteArray &)>;
    using TraceSink = std::function<void(const QString &line)>;

    explicit HidDevice(const QString &address);
    ~HidDevice();
    HidDevice(const HidDevice &) = delete;
    HidDevice &operator=(const HidDevice &) = delete;

    int interface = -1;
    int vendorId = -1;
    int productId = -1;
    QString productName;
    QString address;

    bool isBound() const { return m_bound; }

    QCoro::Task<> open();
    void setupListeners();
    void addListeners(std::function<void(const QByteArray &)> handler);

    // Hands the next report to the callback: a buffered one that arrived in the same millisecond
    // as the read started or later, else the next to arrive.
    void read(ReportCallback callback);
    // The same, but everything that arrived before `mark` (see inputMark) is dropped instead.
    void readSince(quint64 mark, ReportCallback callback);
    void fastForwardGlobalBuffer(qint64 timeMs);
    // A position in the address's report stream: reports that arrive from now on are at or after it.
    // Taking a mark ends any earlier read still waiting (one that timed out, typically), so that a
    // report arriving after the mark, even before the read of the mark starts, is kept for that read.
    quint64 inputMark();
    // The reports of this handle's address that are held for a read that has not come yet.
    int heldReportCount() const;

    QCoro::Task<Result<QByteArray>> readP();
    QCoro::Task<Result<QByteArray>> readPSince(quint64 mark);
    QCoro::Task<Status> hid_write(QByteArray frame);
    QCoro::Task<Result<QByteArray>> hid_send_feature_report(quint8 reportId, QByteArray bytes);
    QCoro::Task<Result<QByteArray>> hid_get_feature_report(quint8 reportId, QByteArray bytes = {});

    // Every frame written and every report received is passed to the sink (kv20ctl --trace).
    static void setTraceSink(TraceSink sink);
    static QString hexLine(const QByteArray &bytes);
    // Drops the per-address report state of every address; for tests.
    static void resetReportStates();
    // The addresses that have a report state, for checking that unplugged ones hold none.
    static QStringList reportStateAddresses();

    static qint64 nowMs();

private:
    struct Record {
        qint64 currTime;
        quint64 seq;
        QByteArray message;
    };
    struct ReportState {
        QString address;
        std::deque<Record> buffer;
        std::deque<ReportCallback> waiters;
        quint64 nextSeq = 0;
        // The mark of the command whose read has not started yet: its reply is kept whatever else
        // the buffer has to drop.
        std::optional<quint64> openMark;
        int dropped = 0;
        bool dropLogScheduled = false;
    };
    // The platform open in progress, shared with its completion, which may come after this handle
    // is gone. Every caller waiting for it is resumed.
    struct OpenState {
        bool pending = false;
        std::vector<Completion<Status>> waiters;
    };
    // An operation of this handle still waiting for the platform or for a report; cancelled when
    // the handle goes.
    struct Pending {
        std::function<bool()> isResolved;
        std::function<void()> cancel;
    };
    static std::shared_ptr<ReportState> stateFor(const QString &address, bool create);
    static void deliver(const QString &address, const QByteArray &payload);
    static void hold(ReportState &state, Record record);
    static void cancelWaiters(ReportState &state);
    static QCoro::Task<> finishOpen(std::shared_ptr<OpenState> open, Completion<Status> opened, QString address);
    void startOpen();
    void cancelPending();
    void takeOrWait(ReportCallback callback);
    template <typename T> void track(const Completion<T> &completion, T cancelled);
    QCoro::Task<Result<QByteArray>> timedRead(std::optional<quint64> mark);
    // Fails when this handle was destroyed while it waited; the caller must not touch it then.
    QCoro::Task<Status> waitForOpen();

    QPointer<PlatformHidDevice> m_device;
    bool m_bound = false;
    std::shared_ptr<ReportState> m_state;
    std::shared_ptr<OpenState> m_open;
    std::vector<Pending> m_pending;
};

} // namespace kv20
