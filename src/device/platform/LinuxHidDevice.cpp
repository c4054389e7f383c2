#include "device/platform/LinuxHidDevice.h"

#include "device/HidRegistry.h"

#include <QMetaObject>
#include <QPointer>

#include <hidapi/hidapi.h>

namespace kv20 {

namespace {
QString lastError(hid_device *handle) {
    const wchar_t *text = hid_error(handle);
    return text ? QString::fromWCharArray(text) : QStringLiteral("unknown HID error");
}
} // namespace

LinuxHidDevice::LinuxHidDevice(PlatformDeviceInfo info, bool stripReportId, QString instance, QObject *parent)
    : PlatformHidDevice(std::move(info), parent), m_instance(std::move(instance)), m_stripReportId(stripReportId) {
    m_io.setObjectName(QStringLiteral("hid-io"));
}

LinuxHidDevice::~LinuxHidDevice() {
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
    if (m_io.isRunning()) {
        m_io.quit();
        m_io.wait();
    }
    delete m_ioContext;
    if (m_handle)
        hid_close(m_handle);
}

template <typename Work>
void LinuxHidDevice::onIoThread(Work work) {
    if (!m_io.isRunning()) {
        m_ioContext = new QObject;
        m_ioContext->moveToThread(&m_io);
        m_io.start();
    }
    QMetaObject::invokeMethod(m_ioContext, std::move(work), Qt::QueuedConnection);
}

void LinuxHidDevice::open(OpenCallback done) {
    if (m_opened) {
        QMetaObject::invokeMethod(this, [done] { done(success()); }, Qt::QueuedConnection);
        return;
    }
    m_openWaiters.append(std::move(done));
    if (m_opening)
        return;
    m_opening = true;
    QPointer<LinuxHidDevice> self(this);
    const QByteArray path = m_info.path.toLocal8Bit();
    onIoThread([self, this, path] {
        hid_device *handle = hid_open_path(path.constData());
        const QString error = handle ? QString() : lastError(nullptr);
        QMetaObject::invokeMethod(
            this,
            [self, this, handle, error] {
                if (!self)
                    return;
                m_opening = false;
                Status status = success();
                if (handle) {
                    m_handle = handle;
                    m_opened = true;
                    startReader();
                } else {
                    status = Failure{error.isEmpty() ? QStringLiteral("cannot open %1").arg(m_info.path) : error};
                }
                const auto waiters = std::exchange(m_openWaiters, {});
                for (const auto &waiter : waiters)
                    waiter(status);
            },
            Qt::QueuedConnection);
    });
}

void LinuxHidDevice::startReader() {
    hid_device *handle = m_handle;
    m_reader = std::thread([this, handle] {
        unsigned char buffer[1025];
        while (!m_stop) {
            const int n = hid_read_timeout(handle, buffer, sizeof buffer, 100);
            if (n < 0)
                break; // the device is gone
            if (n == 0)
                continue;
            QByteArray payload(reinterpret_cast<const char *>(buffer), n);
            if (m_stripReportId)
                payload.remove(0, 1);
            QMetaObject::invokeMethod(this, [this, payload] { emit inputReport(payload); }, Qt::QueuedConnection);
        }
    });
}

void LinuxHidDevice::sendReport(quint8 reportId, QByteArray data, WriteCallback done) {
    QPointer<LinuxHidDevice> self(this);
    onIoThread([self, this, reportId, data, done] {
        QByteArray frame = QByteArray(1, char(reportId)) + data;
        Status status = success();
        if (!m_handle)
            status = Failure{QStringLiteral("device not open")};
        else if (hid_write(m_handle, reinterpret_cast<const unsigned char *>(frame.constData()), size_t(frame.size())) < 0)
            status = Failure{lastError(m_handle)};
        QMetaObject::invokeMethod(
            this, [self, done, status] {
                if (self)
                    done(status);
            },
            Qt::QueuedConnection);
    });
}

void LinuxHidDevice::sendFeatureReport(quint8 reportId, QByteArray data, WriteCallback done) {
    QPointer<LinuxHidDevice> self(this);
    onIoThread([self, this, reportId, data, done] {
        QByteArray frame = QByteArray(1, char(reportId)) + data;
        Status status = success();
        if (!m_handle)
            status = Failure{QStringLiteral("device not open")};
        else if (hid_send_feature_report(m_handle, reinterpret_cast<const unsigned char *>(frame.constData()),
                                         size_t(frame.size())) < 0)
            status = Failure{lastError(m_handle)};
        QMetaObject::invokeMethod(
            this, [self, done, status] {
                if (self)
                    done(status);
            },
            Qt::QueuedConnection);
    });
}

void LinuxHidDevice::receiveFeatureReport(quint8 reportId, FeatureCallback done) {
    QPointer<LinuxHidDevice> self(this);
    onIoThread([self, this, reportId, done] {
        Result<QByteArray> result = Failure{QStringLiteral("device not open")};
        if (m_handle) {
            unsigned char buffer[1025];
            buffer[0] = reportId;
            const int n = hid_get_feature_report(m_handle, buffer, sizeof buffer);
            if (n < 0)
                result = Failure{lastError(m_handle)};
            else
                result = QByteArray(reinterpret_cast<const char *>(buffer), n);
        }
        QMetaObject::invokeMethod(
            this, [self, done, result] {
                if (self)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

void LinuxHidDevice::markRemoved() {
    m_stop = true;
    m_opened = false;
}

} // namespace kv20
