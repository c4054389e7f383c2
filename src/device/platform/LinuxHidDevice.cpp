/*
 * Runs the blocking hidapi calls of one node on two threads and hands the results back by queued
 * calls. An open runs on the I/O thread; its completion marks the device opened and starts the
 * reader, which feeds inputReport. Writes and feature reports queue behind the open on the same
 * thread, so one asked for right after open() finds the handle if the open succeeded. The opened,
 * opening and removed flags change in the owner's calls and completions, not on those threads.
 */
#include "device/platform/LinuxHidDevice.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>

#include <hidapi/hidapi.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kv20 {

namespace {
// A null handle asks hidapi for the error of the last failed open, which left no handle to ask.
QString lastError(hid_device *handle) {
    const wchar_t *text = hid_error(handle);
    return text ? QString::fromWCharArray(text) : QStringLiteral("unknown HID error");
}

Failure disconnected() {
    return Failure{QStringLiteral("device disconnected")};
}
} // namespace

LinuxHidDevice::LinuxHidDevice(PlatformDeviceInfo info, bool stripReportId, QString instance, QObject *parent)
    : PlatformHidDevice(std::move(info), parent), m_instance(std::move(instance)), m_stripReportId(stripReportId),
      m_completions(new QObject) {
    m_io.setObjectName(QStringLiteral("hid-io"));
    refreshAccess();
    m_openableAnnounced = m_info.canOpen;
}

LinuxHidDevice::~LinuxHidDevice() {
    m_stop = true;
    // The reader uses m_handle, so it must end before the close below. Its read gives up after 100
    // ms and then sees m_stop. Without a successful open there is no thread to join.
    if (m_reader.joinable())
        m_reader.join();
    if (m_io.isRunning()) {
        // What is queued there still runs and posts its completion; on a node that is gone it fails at once.
        QMetaObject::invokeMethod(
            m_ioContext, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
        m_io.wait();
    }
    delete m_ioContext;
    if (m_handle)
        hid_close(m_handle);
    // Posted after every completion of the threads, so it goes once they were delivered.
    m_completions->deleteLater();
}

// The thread starts with the first request, so a device that is merely listed costs none. The
// context object lives on that thread, which makes queued work run there one piece at a time.
template <typename Work> void LinuxHidDevice::onIoThread(Work work) {
    if (!m_io.isRunning()) {
        m_ioContext = new QObject;
        m_ioContext->moveToThread(&m_io);
        m_io.start();
    }
    QMetaObject::invokeMethod(m_ioContext, std::move(work), Qt::QueuedConnection);
}

// Queued even when the answer is already known, so a callback does not run inside the request that
// was given it.
template <typename Fn> void LinuxHidDevice::complete(Fn completion) const {
    QMetaObject::invokeMethod(m_completions, std::move(completion), Qt::QueuedConnection);
}

void LinuxHidDevice::refreshAccess() {
    const QByteArray node = QFile::encodeName(m_info.path);
    // With the effective ids: they are what the open is checked against.
    if (::faccessat(AT_FDCWD, node.constData(), R_OK | W_OK, AT_EACCESS) == 0) {
        m_info.canOpen = true;
        m_info.accessError.clear();
    } else {
        // Taken before any other call can overwrite errno.
        const int error = errno;
        m_info.canOpen = false;
        m_info.accessError = QString::fromLocal8Bit(std::strerror(error));
    }
}

bool LinuxHidDevice::becameOpenable() {
    const bool became = m_info.canOpen && !m_openableAnnounced;
    // Lost access clears the mark too, so a node that is closed off and then opened again is
    // reported a second time. While access stays granted, further calls return false.
    m_openableAnnounced = m_info.canOpen;
    return became;
}

void LinuxHidDevice::open(OpenCallback done) {
    if (m_opened) {
        complete([done] { done(success()); });
        return;
    }
    if (m_removed) {
        // Its node may belong to another device by now.
        complete([done] { done(disconnected()); });
        return;
    }
    // Callers that arrive during an open join the list and share its one result.
    m_openWaiters->append(std::move(done));
    if (m_opening)
        return;
    m_opening = true;
    QPointer<LinuxHidDevice> self(this);
    const QByteArray path = QFile::encodeName(m_info.path);
    // The raw this is valid on the I/O thread because the destructor waits for that thread. The
    // completion may run after the device is gone, hence the guarded pointer.
    onIoThread([self, this, path, waiters = m_openWaiters] {
        // Kept at once, so that the destructor closes it even when the completion finds the device gone.
        m_handle = hid_open_path(path.constData());
        const bool opened = m_handle != nullptr;
        const QString error = opened ? QString() : lastError(nullptr);
        complete([self, waiters, opened, error] {
            if (self) {
                self->finishOpen(opened, error);
                return;
            }
            for (const auto &waiter : std::exchange(*waiters, {}))
                waiter(disconnected());
        });
    });
}

void LinuxHidDevice::finishOpen(bool opened, const QString &error) {
    m_opening = false;
    Status status = success();
    // The device may have been unplugged while the open ran. Then no reader starts, the waiters
    // get the disconnect, and the destructor closes the handle.
    if (opened && !m_removed) {
        m_opened = true;
        startReader();
    } else if (m_removed) {
        status = disconnected();
    } else {
        status = Failure{error.isEmpty() ? QStringLiteral("cannot open %1").arg(m_info.path) : error};
    }
    // The list is emptied first, so a callback that calls open() again does not change the list
    // being walked.
    const auto waiters = std::exchange(*m_openWaiters, {});
    for (const auto &waiter : waiters)
        waiter(status);
}

void LinuxHidDevice::startReader() {
    hid_device *handle = m_handle;
    QPointer<LinuxHidDevice> self(this);
    m_reader = std::thread([self, this, handle] {
        unsigned char buffer[1025];
        while (!m_stop) {
            const int n = hid_read_timeout(handle, buffer, sizeof buffer, 100);
            // A signal to this thread ends the wait early (glibc sends one to every thread when the
            // process changes its user ids); only another error means the device is gone.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            if (n == 0)
                continue;
            QByteArray payload(reinterpret_cast<const char *>(buffer), n);
            // With numbered reports, hidraw puts the id in front of the data: a read of 6, 12, 0
            // is passed on as 12, 0.
            if (m_stripReportId)
                payload.remove(0, 1);
            complete([self, payload] {
                if (self)
                    emit self->inputReport(payload);
            });
        }
    });
}

void LinuxHidDevice::sendReport(quint8 reportId, QByteArray data, WriteCallback done) {
    if (m_removed) {
        complete([done] { done(disconnected()); });
        return;
    }
    onIoThread([this, reportId, data, done] {
        // hidapi expects the report id as the first byte, 0 when reports are not numbered. 64 data
        // bytes thus make a frame of 65.
        QByteArray frame = QByteArray(1, char(reportId)) + data;
        Status status = success();
        if (!m_handle)
            status = Failure{QStringLiteral("device not open")};
        else if (hid_write(m_handle, reinterpret_cast<const unsigned char *>(frame.constData()), size_t(frame.size())) <
                 0)
            status = Failure{lastError(m_handle)};
        complete([done, status] { done(status); });
    });
}

void LinuxHidDevice::sendFeatureReport(quint8 reportId, QByteArray data, WriteCallback done) {
    if (m_removed) {
        complete([done] { done(disconnected()); });
        return;
    }
    onIoThread([this, reportId, data, done] {
        QByteArray frame = QByteArray(1, char(reportId)) + data;
        Status status = success();
        if (!m_handle)
            status = Failure{QStringLiteral("device not open")};
        else if (hid_send_feature_report(m_handle, reinterpret_cast<const unsigned char *>(frame.constData()),
                                         size_t(frame.size())) < 0)
            status = Failure{lastError(m_handle)};
        complete([done, status] { done(status); });
    });
}

void LinuxHidDevice::receiveFeatureReport(quint8 reportId, FeatureCallback done) {
    if (m_removed) {
        complete([done] { done(disconnected()); });
        return;
    }
    onIoThread([this, reportId, done] {
        Result<QByteArray> result = Failure{QStringLiteral("device not open")};
        if (m_handle) {
            unsigned char buffer[1025];
            // hidapi reads the wanted id from the first byte and leaves it there, so the result
            // starts with the id and n counts it.
            buffer[0] = reportId;
            const int n = hid_get_feature_report(m_handle, buffer, sizeof buffer);
            if (n < 0)
                result = Failure{lastError(m_handle)};
            else
                result = QByteArray(reinterpret_cast<const char *>(buffer), n);
        }
        complete([done, result] { done(result); });
    });
}

// Only sets flags and does not wait: the reader leaves at its next check, later requests are
// answered as disconnected, and the handle stays open until the destructor.
void LinuxHidDevice::markRemoved() {
    m_stop = true;
    m_opened = false;
    m_removed = true;
}

} // namespace kv20
