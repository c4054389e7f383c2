#pragma once

#include "device/platform/PlatformHidDevice.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

struct hid_device_;

namespace kv20 {

// One hidraw node. The hidapi handle is owned by an I/O thread that opens it and performs writes
// in the order they were asked for; a reader thread blocks in hid_read_timeout. Every report and
// completion comes back to the owner's thread by queued invocation, in order.
//
// Every request completes, also when the object is deleted first (the platform deletes a device
// once it was unplugged): completions go to a context object that outlives the device until the
// last of them was delivered, and the requests still queued on the I/O thread run before it ends.
class LinuxHidDevice : public PlatformHidDevice {
    Q_OBJECT
public:
    LinuxHidDevice(PlatformDeviceInfo info, bool stripReportId, QString instance, QObject *parent = nullptr);
    ~LinuxHidDevice() override;

    QString instance() const { return m_instance; }
    bool isOpened() const override { return m_opened; }
    void open(OpenCallback done) override;
    void sendReport(quint8 reportId, QByteArray data, WriteCallback done) override;
    void sendFeatureReport(quint8 reportId, QByteArray data, WriteCallback done) override;
    void receiveFeatureReport(quint8 reportId, FeatureCallback done) override;
    void markRemoved();

    // Reads again whether this process may open the node: udev can change its owner, group, mode
    // or ACL while the device stays plugged in (a rule installed to grant access, then applied).
    void refreshAccess();
    // Whether the node became openable since the last call; the first call compares with the
    // access the device had when it was created.
    bool becameOpenable();

private:
    void finishOpen(bool opened, const QString &error);
    void startReader();
    template <typename Work> void onIoThread(Work work);
    template <typename Fn> void complete(Fn completion) const;

    QString m_instance;
    bool m_stripReportId;
    bool m_opened = false;
    bool m_opening = false;
    bool m_removed = false;
    bool m_openableAnnounced = false;
    // Shared with the open's completion, which answers them itself when the device is gone by then.
    std::shared_ptr<QList<OpenCallback>> m_openWaiters = std::make_shared<QList<OpenCallback>>();
    QObject *m_completions;
    QThread m_io;
    QObject *m_ioContext = nullptr;
    hid_device_ *m_handle = nullptr; // written by the I/O thread; read by the owner after an open completed
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
};

} // namespace kv20
