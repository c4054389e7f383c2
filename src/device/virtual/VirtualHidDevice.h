#pragma once

#include "device/platform/PlatformHidDevice.h"
#include "device/virtual/MouseFirmware.h"

#include <QElapsedTimer>

#include <memory>

namespace kv20 {

// A HID device that lives in the process: the firmware model behind the platform interface,
// with faults that tests can switch on. Without a firmware it is a device that never answers.
class VirtualHidDevice : public PlatformHidDevice {
    Q_OBJECT
public:
    struct Written {
        quint8 reportId;
        QByteArray data;
        qint64 atMs; // milliseconds since the device was created
    };

    VirtualHidDevice(PlatformDeviceInfo info, std::shared_ptr<MouseFirmware> firmware, QObject *parent = nullptr);
    static PlatformDeviceInfo mouseInfo(const MouseFirmware &firmware, const QString &path);

    bool isOpened() const override { return m_opened; }
    void open(OpenCallback done) override;
    void sendReport(quint8 reportId, QByteArray data, WriteCallback done) override;
    void sendFeatureReport(quint8 reportId, QByteArray data, WriteCallback done) override;
    void receiveFeatureReport(quint8 reportId, FeatureCallback done) override;

    MouseFirmware *firmware() const { return m_firmware.get(); }
    const QList<Written> &written() const { return m_written; }
    void clearWritten() { m_written.clear(); }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

    // Sends an input report as the device would, after the configured latency.
    void emitReport(const QByteArray &payload);
    void emitReportNow(const QByteArray &payload) { emit inputReport(payload); }

    // Faults.
    int latencyMs = 0;       // delay before each answer
    bool silent = false;     // answers nothing
    int dropReplies = 0;     // the next n answers are lost
    bool failWrites = false; // output reports cannot be sent
    // Commands that change the mouse (MouseFirmware::changesState) are taken but change nothing
    // and get no answer; queries answer as usual.
    bool muteWrites = false;
    // The output reports of commands that change the mouse cannot be sent; queries answer.
    bool failChangingWrites = false;
    bool failOpen = false;
    bool unplugged() const { return m_unplugged; }
    void markUnplugged();

private:
    std::shared_ptr<MouseFirmware> m_firmware;
    QList<Written> m_written;
    QElapsedTimer m_clock;
    bool m_opened = false;
    bool m_unplugged = false;
};

} // namespace kv20
