// The Linux HID layer, the registry, the monitor, the command channel and the command set
// against the kernel's own hidraw, with uhid devices that play the mouse from the firmware
// model. Runs as root in the guest of scripts/test-hidraw: creating uhid devices needs
// /dev/uhid, and the permission checks run kv20ctl, or this process, as an unprivileged user.

#include "ActingAsUser.h"
#include "UhidProcess.h"

#include "device/HidDevice.h"
#include "device/HidMonitor.h"
#include "device/HidRegistry.h"
#include "device/platform/LinuxHid.h"
#include "device/virtual/MouseFirmware.h"
#include "protocol/CommandChannel.h"
#include "protocol/MouseApi.h"
#include "support/Await.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <grp.h>
#include <unistd.h>

using namespace kv20;
using namespace kv20::test;

namespace {

// Waits for kernel and udev events; far above what they take, so that a slow machine passes.
constexpr int kEventTimeoutMs = 20000;
constexpr int kNobody = 65534;
const HidCollection kVendorCollection{0xFF01, 0x10};

PlatformHidDevice *findByPath(const QList<PlatformHidDevice *> &devices, const QString &path) {
    for (auto *device : devices)
        if (device->info().path == path)
            return device;
    return nullptr;
}

QStringList pathsOf(const QList<PlatformHidDevice *> &devices) {
    QStringList paths;
    for (auto *device : devices)
        paths.append(device->info().path);
    paths.sort();
    return paths;
}

// The settings record as the mouse keeps it (data bytes 9..54) from the frame that writes it.
QByteArray recordOf(const Bytes &frame) {
    QByteArray record;
    for (int position = 10; position <= 55; ++position)
        record.append(char(frame[position]));
    return record;
}

QByteArray slotsOf(const QList<MouseKey> &keys) {
    QByteArray bytes;
    for (const MouseKey &key : keys)
        bytes.append(char(key.action.type))
            .append(char(key.action.code1))
            .append(char(key.action.code2))
            .append(char(key.action.code3));
    return bytes;
}

QString versionOf(const QByteArray &digits) {
    return QStringLiteral("%1.%2.%3").arg(QChar(digits[0])).arg(QChar(digits[1])).arg(QChar(digits[2]));
}

Bytes macroPiece(const QByteArray &image, int offset) {
    const QByteArray piece = image.mid(offset, 56);
    Bytes frame{0, 85, 13, 0, 0, int(piece.size()), offset & 0xFF, offset >> 8, 0};
    int sum = int(piece.size()) + (offset & 0xFF) + (offset >> 8);
    for (char byte : piece) {
        frame.append(quint8(byte));
        sum += quint8(byte);
    }
    frame[4] = sum & 0xFF;
    return frame;
}

bool udevadm(const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("udevadm"), arguments);
    return process.waitForFinished(kEventTimeoutMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString siblingProgram(const char *envName, const char *name) {
    const QString configured = qEnvironmentVariable(envName);
    return configured.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name))
                                : configured;
}

QCoro::Task<QList<qint64>> timeConnectStatus(MouseApi *api, int count, int expected, int *wrong) {
    QList<qint64> nanoseconds;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        const int status = co_await api->getConnectStatus();
        nanoseconds.append(timer.nsecsElapsed());
        if (status != expected)
            ++*wrong;
    }
    co_return nanoseconds;
}

} // namespace

class HidrawSuite : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void enumeration();
    void deviceFilter();
    void infoSequence();
    void settingsWriteReadBack();
    void macroUploadReadBack();
    void deviceNotification();
    void silentDeviceTimesOut();
    void hotPlug();
    void deviceTheUserMayNotOpen();
    void accessGrantedWhileRunning();
    void roundTrip();
    void cleanupTestCase();

private:
    PlatformHidDevice *cableDevice();
    QString cableAddress();

    std::unique_ptr<LinuxHid> m_hid;
    UhidProcess m_cable{QStringLiteral("cable"), QStringLiteral("kv20-cable")};
    UhidProcess m_dongle{QStringLiteral("dongle"), QStringLiteral("kv20-dongle")};
    UhidProcess m_keyboard{QStringLiteral("keyboard"), QStringLiteral("kv20-keyboard")};
    UhidProcess m_other{QStringLiteral("other"), QStringLiteral("other-vendor")};
};

PlatformHidDevice *HidrawSuite::cableDevice() {
    return findByPath(m_hid->allDevices(), m_cable.node());
}

QString HidrawSuite::cableAddress() {
    auto *device = cableDevice();
    return device ? HidRegistry::instance().registerDevice(device).address : QString();
}

void HidrawSuite::initTestCase() {
    QVERIFY2(QFile::exists(QStringLiteral("/dev/uhid")),
             "this suite runs where /dev/uhid exists (scripts/test-hidraw)");
    QVERIFY2(::geteuid() == 0, "this suite creates uhid devices and changes users, so it runs as root");
    for (UhidProcess *device : {&m_cable, &m_dongle, &m_keyboard, &m_other})
        QVERIFY2(device->start(), qPrintable(device->error()));
    m_hid = std::make_unique<LinuxHid>();
    HidRegistry::instance().setPlatform(m_hid.get());
}

void HidrawSuite::cleanupTestCase() {
    HidMonitor::reset();
    CommandChannel::resetAll();
    HidDevice::resetReportStates();
    HidRegistry::instance().reset();
    for (UhidProcess *device : {&m_cable, &m_dongle, &m_keyboard, &m_other})
        device->stop();
    m_hid.reset();
}

void HidrawSuite::enumeration() {
    const auto all = m_hid->allDevices();
    auto *cable = findByPath(all, m_cable.node());
    auto *dongle = findByPath(all, m_dongle.node());
    QVERIFY(cable);
    QVERIFY(dongle);

    const PlatformDeviceInfo &info = cable->info();
    QCOMPARE(info.vendorId, std::optional<int>(43172));
    QCOMPARE(info.productId, std::optional<int>(1));
    QCOMPARE(info.productName, std::optional<QString>(QStringLiteral("Gaming Mouse KV20")));
    QVERIFY(info.collections);
    QCOMPARE(*info.collections, QList<HidCollection>{kVendorCollection});
    QVERIFY(info.canOpen);

    QCOMPARE(dongle->info().vendorId, std::optional<int>(43173));
    QVERIFY(dongle->info().productName.value_or(QString()).contains(QLatin1String("USB DONGLE")));
    QVERIFY(dongle->info().productName != std::optional<QString>(QStringLiteral("USB DONGLE")));
    const HidDeviceEntry entry = HidRegistry::instance().registerDevice(dongle);
    QCOMPARE(entry.productName, std::optional<QString>(QStringLiteral("USB DONGLE")));
    QCOMPARE(entry.vendorId, 43173);
}

void HidrawSuite::deviceFilter() {
    auto &registry = HidRegistry::instance();
    const auto filtered = await(registry.getFilteredDevices());
    QCOMPARE(pathsOf(filtered), (QStringList{m_cable.node(), m_dongle.node()}));

    // Both carry the same vendor collection as the mouse; their vendors keep them out.
    const auto all = m_hid->allDevices();
    auto *keyboard = findByPath(all, m_keyboard.node());
    auto *other = findByPath(all, m_other.node());
    QVERIFY(keyboard);
    QVERIFY(other);
    QCOMPARE(*keyboard->info().collections, QList<HidCollection>{kVendorCollection});
    QCOMPARE(*other->info().collections, QList<HidCollection>{kVendorCollection});
    QCOMPARE(registry.getDeviceType(keyboard), QStringLiteral("keyboard"));
    QCOMPARE(registry.getDeviceType(other), QStringLiteral("unknown"));
}

void HidrawSuite::infoSequence() {
    auto entries = await(HidRegistry::instance().devices(false, kVendorInterface));
    QCOMPARE(entries.size(), 2);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HidDeviceEntry &a, const HidDeviceEntry &b) { return a.vendorId < b.vendorId; });
    const HidDeviceEntry entry = entries.first();
    QVERIFY(entry._device);
    QCOMPARE(entry._device->info().path, m_cable.node());

    // The steps of kv20ctl info, in its order; the first one opens the device.
    MouseApi api{CommandChannel(entry.address)};
    QCOMPARE(api.productName, QStringLiteral("Gaming Mouse KV20"));
    const int connectStatus = await(api.getConnectStatus());
    QVERIFY(entry._device->isOpened());
    const VersionInfo version = await(api.getVersionInfo());
    const auto battery = await(api.getBatteryInfo());
    const auto keys = await(api.getMouseKeys());
    const auto config = await(api.getMouseConfigInfo());

    const auto state = m_cable.state();
    QVERIFY(state);
    QCOMPARE(connectStatus, state->connectStatus);
    QCOMPARE(version.version, versionOf(state->version));
    QVERIFY(battery);
    QCOMPARE(battery->battery_value, state->battery);
    QCOMPARE(battery->charge_flag, state->charging ? 1 : 0);
    QVERIFY(keys);
    QCOMPARE(slotsOf(*keys), state->keySlots.left(24));
    QVERIFY(config);
    QCOMPARE(recordOf(MouseApi::configWrite(*config)).toHex(), state->settings.toHex());
}

void HidrawSuite::settingsWriteReadBack() {
    MouseApi api{CommandChannel(cableAddress())};
    const auto before = await(api.getMouseConfigInfo());
    QVERIFY(before);
    MouseConfig changed = *before;
    changed.report_rate = 1;
    changed.dpi_count = 4;
    changed.dpi_flag = 4; // read back from the same byte as dpi_count
    changed.dpi_index = 1;
    changed.dpi1_value = 1000;
    changed.dpi4_value = 4200;
    changed.scroll_flag = 1;
    changed.sleep_light = 5;
    changed.wakeup_flag = 1;
    changed.move_light_flag = 1;
    QVERIFY(changed.toJsonText() != before->toJsonText());

    const Status written = await(api.setMouseConfigData(changed));
    QVERIFY2(written.ok(), qPrintable(written.error()));
    const auto state = m_cable.state();
    QVERIFY(state);
    QCOMPARE(state->settings.toHex(), recordOf(MouseApi::configWrite(changed)).toHex());

    const auto after = await(api.getMouseConfigInfo());
    QVERIFY(after);
    QCOMPARE(after->toJsonText(), changed.toJsonText());
}

void HidrawSuite::macroUploadReadBack() {
    CommandChannel channel(cableAddress());
    QByteArray image(300, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 37 + 11) & 0xFF);

    for (int offset = 0; offset < image.size(); offset += 56) {
        const auto reply = await(channel.sendDeviceData(macroPiece(image, offset)));
        QVERIFY(reply.ok());
        QCOMPARE(reply->size(), 64); // acknowledged, not timed out
    }
    const auto committed = await(channel.sendDeviceData({0, 85, 16, 165, 34, 0, 0, 0, 5}));
    QVERIFY(committed.ok());
    QCOMPARE(committed->size(), 64);

    const auto state = m_cable.state();
    QVERIFY(state);
    QCOMPARE(state->macroCommits, 1);
    QCOMPARE(state->checksumErrors, 0);
    QCOMPARE(state->macroMemory.size(), MouseFirmware::kMacroMemorySize);
    QCOMPARE(state->macroMemory.left(image.size()).toHex(), image.toHex());
    QCOMPARE(state->macroMemory.mid(image.size()), QByteArray(MouseFirmware::kMacroMemorySize - image.size(), '\xFF'));

    // The memory read goes out under report id 6; all reads are queued at once and run one by one.
    std::vector<QCoro::Task<Result<QByteArray>>> reads;
    for (int offset = 0; offset < MouseFirmware::kMacroMemorySize; offset += 56) {
        const int n = std::min(56, MouseFirmware::kMacroMemorySize - offset);
        reads.push_back(channel.getDeviceData({6, 12, n, offset & 0xFF, offset >> 8}));
    }
    QCOMPARE(int(reads.size()), 74);
    QByteArray memory;
    for (auto &read : reads) {
        const auto reply = await(std::move(read));
        QVERIFY(reply.ok());
        QCOMPARE(reply->size(), 64);
        memory += reply->mid(8);
    }
    QCOMPARE(memory.left(MouseFirmware::kMacroMemorySize).toHex(), state->macroMemory.toHex());
}

void HidrawSuite::deviceNotification() {
    MouseApi api{CommandChannel(cableAddress())};
    const auto before = m_cable.state();
    QVERIFY(before);
    std::optional<Notification> received;
    api.addListener(QStringLiteral("statu"), [&received](const Notification &n) { received = n; });

    QVERIFY(m_cable.tell(QStringLiteral("dpi")));
    QTRY_VERIFY_WITH_TIMEOUT(received.has_value(), kEventTimeoutMs);

    const auto after = m_cable.state();
    QVERIFY(after);
    QVERIFY(after->settingByte(12) != before->settingByte(12)); // the button moved the level
    QCOMPARE(received->dpi, std::optional<int>(after->settingByte(12) - 1));
    QCOMPARE(received->reportRate, std::optional<int>(after->settingByte(10) - 1));
}

void HidrawSuite::silentDeviceTimesOut() {
    MouseApi api{CommandChannel(cableAddress())};
    const auto before = m_cable.state();
    QVERIFY(before);
    QVERIFY(m_cable.tell(QStringLiteral("silent 1")));

    QElapsedTimer clock;
    clock.start();
    auto unanswered = api.getMouseKeys();
    auto queued = api.getVersionInfo(); // waits in the queue behind the unanswered command
    const auto keys = await(std::move(unanswered));
    const qint64 timedOutAfter = clock.elapsed();
    const VersionInfo version = await(std::move(queued));

    QVERIFY(!keys);
    QVERIFY2(timedOutAfter >= HidDevice::kReadTimeoutMs, qPrintable(QString::number(timedOutAfter)));
    QVERIFY2(timedOutAfter < HidDevice::kReadTimeoutMs + 5000, qPrintable(QString::number(timedOutAfter)));
    // Had the second command been written before the time-out, the first read would have taken
    // its reply and the second would have timed out.
    const auto after = m_cable.state();
    QVERIFY(after);
    QCOMPARE(version.version, versionOf(after->version));
    QCOMPARE(after->outputs - before->outputs, 2L);
}

void HidrawSuite::hotPlug() {
    QList<QPointer<PlatformHidDevice>> connected;
    QList<PlatformHidDevice *> removed; // identities only: a removed device object is deleted
    // The listeners capture this frame's lists; they go before the lists do, however the test ends.
    const auto forgetListeners = qScopeGuard([] { HidMonitor::reset(); });
    HidMonitor::startMonitoring();
    HidMonitor::on(QStringLiteral("connect"), [&connected](PlatformHidDevice *d) { connected.append(d); });
    HidMonitor::on(QStringLiteral("remove"), [&removed](PlatformHidDevice *d) { removed.append(d); });
    auto arrivedAt = [&connected](const QString &node) -> PlatformHidDevice * {
        for (const auto &d : connected)
            if (d && d->info().path == node)
                return d;
        return nullptr;
    };

    UhidProcess first(QStringLiteral("cable"), QStringLiteral("kv20-plug-1"));
    QVERIFY2(first.start(), qPrintable(first.error()));
    QTRY_VERIFY_WITH_TIMEOUT(arrivedAt(first.node()), kEventTimeoutMs);
    QPointer<PlatformHidDevice> plugged = arrivedAt(first.node());
    PlatformHidDevice *const pluggedObject = plugged;
    QCOMPARE(plugged->info().vendorId, std::optional<int>(43172));
    QCOMPARE(plugged->info().collections, std::optional<QList<HidCollection>>({kVendorCollection}));
    const QString firstAddress = HidRegistry::instance().registerDevice(plugged).address;
    // Opened and used, so that its I/O and reader threads run when it goes.
    MouseApi firstApi{CommandChannel(firstAddress)};
    QCOMPARE(await(firstApi.getConnectStatus()), 1);

    // Unplugged and at once plugged in again, and the devices listed before the events are
    // handled, as a page refreshing its list at that moment does. The kernel hands the new device
    // the node the old one had; the events still have to name the right objects.
    connected.clear();
    QVERIFY(first.stop());
    UhidProcess second(QStringLiteral("cable"), QStringLiteral("kv20-plug-2"));
    QVERIFY2(second.start(), qPrintable(second.error()));
    qInfo().noquote() << "re-plugged at" << second.node() << "after" << first.node();
    const auto listed = m_hid->allDevices();
    QVERIFY(!listed.contains(pluggedObject));
    QTRY_VERIFY_WITH_TIMEOUT(removed.contains(pluggedObject), kEventTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(arrivedAt(second.node()), kEventTimeoutMs);
    QCOMPARE(removed.size(), 1);
    PlatformHidDevice *replugged = arrivedAt(second.node());
    QVERIFY(replugged != pluggedObject);
    QCOMPARE(findByPath(listed, second.node()), replugged);
    const QString secondAddress = HidRegistry::instance().registerDevice(replugged).address;
    QVERIFY(secondAddress != firstAddress);

    // The unplugged device object, with its threads and handle, and all kept under its address go.
    QTRY_VERIFY_WITH_TIMEOUT(plugged.isNull(), kEventTimeoutMs);
    QVERIFY(!HidRegistry::instance().hid_cache().contains(firstAddress));
    QVERIFY(!CommandChannel::heldAddresses().contains(firstAddress));
    QVERIFY(!HidDevice::reportStateAddresses().contains(firstAddress));

    // The new address has its own handle and queue, and they reach the new device.
    MouseApi api{CommandChannel(secondAddress)};
    QCOMPARE(await(api.getConnectStatus()), 1);
    QVERIFY(second.stop());
}

void HidrawSuite::deviceTheUserMayNotOpen() {
    // udevd may still be applying its rules to the nodes; let it finish before changing the mode.
    QProcess settle;
    settle.start(QStringLiteral("udevadm"), {QStringLiteral("settle"), QStringLiteral("--timeout=20")});
    settle.waitForFinished(30000);
    QVERIFY(QFile::setPermissions(m_cable.node(), QFile::ReadOwner | QFile::WriteOwner));

    QProcess ctl;
    ctl.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(126);
    });
    ctl.start(siblingProgram("KV20CTL", "kv20ctl"), {QStringLiteral("list")});
    QVERIFY2(ctl.waitForFinished(kEventTimeoutMs), qPrintable(ctl.errorString()));
    const QString out = QString::fromUtf8(ctl.readAllStandardOutput());
    const QString err = QString::fromUtf8(ctl.readAllStandardError());
    QVERIFY2(ctl.exitStatus() == QProcess::NormalExit && ctl.exitCode() == 0, qPrintable(err));

    const QString node = m_cable.node();
    const QString context = QStringLiteral("kv20ctl list printed:\n") + out;
    QVERIFY2(out.contains(QStringLiteral("a8a4:0001  Gaming Mouse KV20  %1  no access\n").arg(node)),
             qPrintable(context));
    QVERIFY2(out.contains(QStringLiteral("    cannot open %1: Permission denied\n").arg(node)), qPrintable(context));
    QVERIFY2(out.contains(QStringLiteral("To give the logged-in user access, install the udev rule:\n")),
             qPrintable(context));
    QVERIFY2(out.contains(QStringLiteral("/etc/udev/rules.d/70-kv20.rules && sudo udevadm control --reload-rules")),
             qPrintable(context));
}

void HidrawSuite::accessGrantedWhileRunning() {
    // A device of its own: the rule below names its node.
    UhidProcess mouse(QStringLiteral("cable"), QStringLiteral("kv20-grant"));
    QVERIFY2(mouse.start(), qPrintable(mouse.error()));
    const QString node = mouse.node();
    const QString sysname = QFileInfo(node).fileName();
    const QString rule = QStringLiteral("/etc/udev/rules.d/99-kv20-grant-test.rules");
    const auto blocked = QFile::ReadOwner | QFile::WriteOwner; // what udev leaves without a rule
    QVERIFY(udevadm({QStringLiteral("settle"), QStringLiteral("--timeout=20")}));
    QVERIFY(QFile::setPermissions(node, blocked));

    // The program as a user without the grant runs it: everything from here on happens with that
    // user's ids, but for the steps of the administrator.
    ActingAsUser user;
    QVERIFY(user.active());
    auto hid = std::make_unique<LinuxHid>();
    QList<QPointer<PlatformHidDevice>> connected;
    const auto restore = qScopeGuard([&] {
        user.back();
        HidMonitor::reset();
        HidRegistry::instance().setPlatform(m_hid.get());
        QFile::remove(rule);
        udevadm({QStringLiteral("control"), QStringLiteral("--reload")});
    });
    auto &registry = HidRegistry::instance();
    registry.setPlatform(hid.get());
    HidMonitor::startMonitoring();
    HidMonitor::on(QStringLiteral("connect"), [&connected](PlatformHidDevice *d) { connected.append(d); });
    auto filteredHasNode = [&] { return findByPath(await(registry.getFilteredDevices()), node) != nullptr; };

    PlatformHidDevice *device = findByPath(hid->allDevices(), node);
    QVERIFY(device);
    QVERIFY(!device->info().canOpen);
    QCOMPARE(device->info().accessError, QStringLiteral("Permission denied"));
    QVERIFY(!filteredHasNode());

    // Each listing reads the node's access as it is now, event or no event.
    user.back();
    QVERIFY(QFile::setPermissions(node, blocked | QFile::ReadOther | QFile::WriteOther));
    user.become();
    QVERIFY(filteredHasNode());
    user.back();
    QVERIFY(QFile::setPermissions(node, blocked));
    user.become();
    QVERIFY(!filteredHasNode());
    QVERIFY(connected.isEmpty());

    // What granting access does: a rule that opens the node to the user, applied to the device
    // that is plugged in by a "change" event.
    user.back();
    QFile rules(rule);
    QVERIFY(QDir().mkpath(QFileInfo(rule).path()));
    QVERIFY(rules.open(QIODevice::WriteOnly));
    rules.write(QStringLiteral("SUBSYSTEM==\"hidraw\", KERNEL==\"%1\", MODE=\"0666\"\n").arg(sysname).toUtf8());
    rules.close();
    QVERIFY(udevadm({QStringLiteral("control"), QStringLiteral("--reload")}));
    QVERIFY(udevadm({QStringLiteral("trigger"), QStringLiteral("--action=change"),
                     QStringLiteral("/sys/class/hidraw/") + sysname}));
    user.become();

    // The same running registry is told, lists the device as available and opens it.
    QTRY_VERIFY_WITH_TIMEOUT(connected.contains(device), kEventTimeoutMs);
    QCOMPARE(connected.size(), 1);
    QVERIFY(QFileInfo(node).permissions().testFlag(QFile::WriteOther));
    QVERIFY(device->info().canOpen);
    QCOMPARE(findByPath(await(registry.getFilteredDevices()), node), device);
    QCOMPARE(findByPath(hid->allDevices(), node), device);
    MouseApi api{CommandChannel(registry.registerDevice(device).address)};
    QCOMPARE(await(api.getConnectStatus()), 1);
    QVERIFY(device->isOpened());
}

void HidrawSuite::roundTrip() {
    constexpr int kCommands = 200;
    MouseApi api{CommandChannel(cableAddress())};
    const auto state = m_cable.state();
    QVERIFY(state);
    int wrong = 0;
    QList<qint64> ns = await(timeConnectStatus(&api, kCommands, state->connectStatus, &wrong));
    QCOMPARE(wrong, 0);
    QCOMPARE(ns.size(), kCommands);
    std::sort(ns.begin(), ns.end());
    const double median = (ns[kCommands / 2 - 1] + ns[kCommands / 2]) / 2.0 / 1e6;
    const double p95 = ns[int(std::ceil(0.95 * kCommands)) - 1] / 1e6;
    const double slowest = ns.last() / 1e6;
    std::printf("KV20-HIDRAW-RTT commands=%d median_ms=%.3f p95_ms=%.3f max_ms=%.3f\n", kCommands, median, p95,
                slowest);
    std::fflush(stdout);
}

QTEST_GUILESS_MAIN(HidrawSuite)
#include "hidraw_suite.moc"
