/*
 * Connects the platform's asynchronous calls to a firmware model in the same process. sendReport
 * checks the faults, logs the write, runs the firmware at once and queues its answers through
 * emitReport; completions arrive later through timers, never inside the call. The fault fields are
 * read as each operation proceeds, so a test can change them between calls. Once markUnplugged has
 * run, opens and writes fail and waiting answers are dropped.
 */
#include "device/virtual/VirtualHidDevice.h"

#include "device/Wire.h"

#include <QPointer>
#include <QTimer>

namespace kv20 {

VirtualHidDevice::VirtualHidDevice(PlatformDeviceInfo info, std::shared_ptr<MouseFirmware> firmware, QObject *parent)
    : PlatformHidDevice(std::move(info), parent), m_firmware(std::move(firmware)) {
    m_clock.start();
}

PlatformDeviceInfo VirtualHidDevice::mouseInfo(const MouseFirmware &firmware, const QString &path) {
    PlatformDeviceInfo info;
    info.vendorId = firmware.vendorId();
    info.productId = firmware.productId();
    info.productName = QString::fromUtf8(firmware.productName());
    // The vendor interface plus the ordinary mouse collection a real receiver also shows.
    info.collections = QList<HidCollection>{{1, 2}, {wire::kUsagePage, wire::kUsage}};
    info.path = path;
    return info;
}

void VirtualHidDevice::open(OpenCallback done) {
    // The flags are read when the timer fires, not when open() is called, so an unplug in between
    // makes the open fail.
    QTimer::singleShot(0, this, [this, done] {
        if (failOpen || m_unplugged) {
            done(Failure{QStringLiteral("cannot open %1").arg(m_info.path)});
            return;
        }
        m_opened = true;
        done(success());
    });
}

void VirtualHidDevice::emitReport(const QByteArray &payload) {
    QPointer<VirtualHidDevice> self(this);
    // The delay is fixed when the report is queued, but unplugging is checked on delivery: a
    // report still waiting at that moment is lost.
    QTimer::singleShot(latencyMs, this, [self, payload] {
        if (self && !self->m_unplugged)
            emit self->inputReport(payload);
    });
}

void VirtualHidDevice::sendReport(quint8 reportId, QByteArray data, WriteCallback done) {
    // Decided from the bytes alone, before the firmware sees them, because two of the faults apply
    // to changing commands only.
    const bool changing = MouseFirmware::changesState(reportId, data);
    if (m_unplugged || failWrites || (failChangingWrites && changing)) {
        // The unplugged state is captured now, so the error names the cause at the time of the
        // call.
        QTimer::singleShot(0, this, [done, unplugged = m_unplugged] {
            done(
                Failure{unplugged ? QStringLiteral("device disconnected") : QStringLiteral("write failed (injected)")});
        });
        return;
    }
    // Failed writes returned above and are not logged; silent and muted ones are, as the sender
    // sees them succeed.
    m_written.append({reportId, data, m_clock.elapsed()});
    // The answer is queued before the write's own completion: a reader thread can hand the reply
    // over before the writer reports back, and the channel has to cope with that order.
    if (m_firmware && !silent && !(muteWrites && changing)) {
        for (const QByteArray &answer : m_firmware->handleOutput(reportId, data)) {
            // The firmware has already carried out the command here; just its answer is lost.
            if (dropReplies > 0) {
                --dropReplies;
                continue;
            }
            emitReport(answer);
        }
    }
    QTimer::singleShot(0, this, [done] { done(success()); });
}

// Logged even when unplugged, and not passed to the firmware; the other faults have no effect
// here.
void VirtualHidDevice::sendFeatureReport(quint8 reportId, QByteArray data, WriteCallback done) {
    m_written.append({reportId, data, m_clock.elapsed()});
    QTimer::singleShot(0, this, [done, unplugged = m_unplugged] {
        done(unplugged ? Status(Failure{QStringLiteral("device disconnected")}) : success());
    });
}

// The result is 64 bytes: the report id followed by 63 zeros.
void VirtualHidDevice::receiveFeatureReport(quint8 reportId, FeatureCallback done) {
    QTimer::singleShot(0, this, [done, reportId, unplugged = m_unplugged] {
        if (unplugged)
            done(Failure{QStringLiteral("device disconnected")});
        else
            done(QByteArray(1, char(reportId)) + QByteArray(63, '\0'));
    });
}

// Nothing in this class clears the mark, so plugging in again takes a new object.
void VirtualHidDevice::markUnplugged() {
    m_unplugged = true;
    m_opened = false;
}

} // namespace kv20
