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

private:
    void startReader();
    template <typename Work>
    void onIoThread(Work work);

    QString m_instance;
    bool m_stripReportId;
    bool m_opened = false;
    bool m_opening = false;
    QList<OpenCallback> m_openWaiters;
    QThread m_io;
    QObject *m_ioContext = nullptr;
    hid_device_ *m_handle = nullptr; // touched only on the I/O and reader threads after open
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
};

} // namespace kv20
