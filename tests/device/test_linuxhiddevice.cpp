// The Linux device object on its own: whether it may be opened follows the node as it changes,
// and every request completes, also when the device is unplugged or deleted first. The node is a
// plain file here, or none at all for the requests (hidapi 0.13 crashes on a node that opens but
// is no hidraw node); the real hidraw runs in the guest suite.

#include "device/platform/LinuxHidDevice.h"
#include "hidraw/ActingAsUser.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

using namespace kv20;
using namespace kv20::test;

namespace {

constexpr int kNoNode = -1;

PlatformDeviceInfo nodeInfo(const QString &path) {
    PlatformDeviceInfo info;
    info.vendorId = 43172;
    info.productId = 1;
    info.productName = QStringLiteral("Gaming Mouse KV20");
    info.collections = QList<HidCollection>{{65281, 16}};
    info.path = path;
    return info;
}

// Sets the node's permission bits, or removes it for kNoNode.
bool setNode(const QString &path, int mode) {
    if (mode == kNoNode)
        return !QFile::exists(path) || QFile::remove(path);
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

} // namespace

class TestLinuxHidDevice : public QObject {
    Q_OBJECT
private slots:
    void init();

    void accessFollowsTheNode_data();
    void accessFollowsTheNode();
    void everyRequestCompletes_data();
    void everyRequestCompletes();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_node;
};

void TestLinuxHidDevice::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Reachable for the user the checks act as.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                     QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                     QFile::ExeGroup));
    m_node = m_dir->filePath(QStringLiteral("hidraw7"));
}

void TestLinuxHidDevice::accessFollowsTheNode_data() {
    QTest::addColumn<int>("modeAtPlug");
    QTest::addColumn<int>("modeLater"); // after udev applied a rule again
    QTest::addColumn<bool>("openableAtPlug");
    QTest::addColumn<bool>("openableLater");
    QTest::addColumn<QString>("errorLater");
    QTest::addColumn<bool>("becameOpenable");

    QTest::newRow("access granted") << 0600 << 0666 << false << true << "" << true;
    QTest::newRow("access taken away") << 0666 << 0600 << true << false << "Permission denied" << false;
    QTest::newRow("open to the user throughout") << 0666 << 0666 << true << true << "" << false;
    QTest::newRow("reading alone is not enough") << 0600 << 0644 << false << false << "Permission denied" << false;
    QTest::newRow("node gone") << 0666 << kNoNode << true << false << "No such file or directory" << false;
}

void TestLinuxHidDevice::accessFollowsTheNode() {
    QFETCH(int, modeAtPlug);
    QFETCH(int, modeLater);
    QFETCH(bool, openableAtPlug);
    QFETCH(bool, openableLater);
    QFETCH(QString, errorLater);
    QFETCH(bool, becameOpenable);

    QVERIFY(setNode(m_node, modeAtPlug));
    std::unique_ptr<LinuxHidDevice> device;
    {
        ActingAsUser user;
        QVERIFY(user.active());
        device = std::make_unique<LinuxHidDevice>(nodeInfo(m_node), false, QStringLiteral("0003:A8A4:0001.0007"));
    }
    QCOMPARE(device->info().canOpen, openableAtPlug);
    QCOMPARE(device->info().accessError.isEmpty(), openableAtPlug);

    QVERIFY(setNode(m_node, modeLater));
    bool became = false;
    {
        ActingAsUser user;
        QVERIFY(user.active());
        device->refreshAccess();
        became = device->becameOpenable();
    }
    QCOMPARE(device->info().canOpen, openableLater);
    QCOMPARE(device->info().accessError, errorLater);
    QCOMPARE(became, becameOpenable);
    QVERIFY2(!device->becameOpenable(), "told once");
}

void TestLinuxHidDevice::everyRequestCompletes_data() {
    QTest::addColumn<QString>("end"); // what happens to the device right after the requests
    QTest::addColumn<bool>("removedFirst");
    // Deleted with the requests on their way: a page still waits for their answers.
    QTest::newRow("deleted") << "delete" << false;
    QTest::newRow("unplugged, then deleted") << "delete" << true;
    QTest::newRow("unplugged and kept") << "keep" << true;
}

void TestLinuxHidDevice::everyRequestCompletes() {
    QFETCH(QString, end);
    QFETCH(bool, removedFirst);
    QVERIFY(setNode(m_node, kNoNode));
    auto *device = new LinuxHidDevice(nodeInfo(m_node), false, QStringLiteral("0003:A8A4:0001.0007"));
    if (removedFirst)
        device->markRemoved();

    QStringList completed;
    QStringList failures;
    auto record = [&](const QString &name) {
        return [&, name](const Status &status) {
            completed.append(name);
            failures.append(status.ok() ? QString() : status.error());
        };
    };
    device->open(record(QStringLiteral("open")));
    device->sendReport(0, QByteArray(64, '\0'), record(QStringLiteral("output")));
    device->sendFeatureReport(5, QByteArray(8, '\0'), record(QStringLiteral("feature")));
    device->receiveFeatureReport(5, [&](const Result<QByteArray> &result) {
        completed.append(QStringLiteral("get feature"));
        failures.append(result.ok() ? QString() : result.error());
    });
    QVERIFY2(completed.isEmpty(), "completions arrive later, by the event loop");
    if (end == QLatin1String("delete"))
        delete device;

    QTRY_COMPARE(completed.size(), 4);
    QCOMPARE(completed, QStringList({"open", "output", "feature", "get feature"}));
    for (const QString &failure : failures)
        QVERIFY2(!failure.isEmpty(), "there is no node to open");
    if (removedFirst)
        QCOMPARE(failures, QStringList(4, QStringLiteral("device disconnected")));
    QTest::qWait(50);
    QCOMPARE(completed.size(), 4); // each exactly once
    if (end == QLatin1String("keep")) {
        QVERIFY(!device->isOpened());
        delete device;
    }
}

QTEST_GUILESS_MAIN(TestLinuxHidDevice)
#include "test_linuxhiddevice.moc"
