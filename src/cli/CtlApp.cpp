#include "cli/CtlApp.h"

#include "common/JsonText.h"
#include "device/HidDevice.h"
#include "device/HidRegistry.h"
#include "device/ProductCatalog.h"
#include "device/platform/LinuxHid.h"
#include "device/virtual/VirtualHid.h"
#include "protocol/MouseApi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

#ifndef KV20_SOURCE_DIR
#define KV20_SOURCE_DIR ""
#endif

namespace kv20 {

namespace {
const char kRuleName[] = "70-kv20.rules";

QString people(const QString &connectMode) {
    return connectMode == QStringLiteral("有线连接") ? QStringLiteral("wired") : QStringLiteral("2.4 GHz");
}
} // namespace

CtlApp::CtlApp(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

CtlApp::~CtlApp() {
    HidDevice::setTraceSink(nullptr);
    if (HidRegistry::instance().platform() == m_platform.get())
        HidRegistry::instance().setPlatform(nullptr);
}

QString CtlApp::helpText() {
    return QStringLiteral(
        "Usage: kv20ctl [options] <command>\n"
        "\n"
        "Configures the Gaming Mouse KV20 over its vendor HID interface.\n"
        "\n"
        "Commands:\n"
        "  list              List every HID device with the mouse's vendor interface (usage page\n"
        "                    65281, usage 16): vendor id, product id, product name, hidraw path and\n"
        "                    whether this user may open it. Exit status 1 when there is none.\n"
        "  info              Connect to the first device (cable before receiver) and print its\n"
        "                    product, connection, firmware version, battery, the six buttons and\n"
        "                    the settings record.\n"
        "\n"
        "Options:\n"
        "  --json            (info) Print one JSON object with the members productName,\n"
        "                    displayName, connectMode, connectStatus, version, battery, keys, config.\n"
        "  --virtual=KIND    Use the built-in virtual mouse instead of hardware; KIND is cable,\n"
        "                    dongle or both.\n"
        "  --trace           Write every report on the wire to standard error: '> ' and the 65-byte\n"
        "                    output frame (report id first), or '< ' and an input report's payload.\n"
        "  -h, --help        Show this help.\n"
        "\n"
        "Exit status: 0 success, 1 no device, 2 bad command line, 3 device error.\n");
}

QString CtlApp::udevInstallCommand() {
    // Prefer the rule installed beside the program, else the one in the source tree.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    QStringList candidates;
    if (!appDir.isEmpty())
        candidates << QDir(appDir).filePath(QStringLiteral("../lib/udev/rules.d/") + QLatin1String(kRuleName));
    candidates << QStringLiteral(KV20_SOURCE_DIR "/packaging/linux/") + QLatin1String(kRuleName);
    QString rule = candidates.last();
    for (const QString &candidate : candidates)
        if (QFileInfo::exists(candidate)) {
            rule = QFileInfo(candidate).canonicalFilePath();
            break;
        }
    return QStringLiteral("sudo install -m 0644 %1 /etc/udev/rules.d/%2 && sudo udevadm control --reload-rules && "
                          "sudo udevadm trigger --subsystem-match=hidraw")
        .arg(rule, QLatin1String(kRuleName));
}

bool CtlApp::setUpPlatform(const QString &virtualPreset) {
    if (virtualPreset.isEmpty()) {
        m_platform = std::make_unique<LinuxHid>();
    } else {
        auto virtualHid = std::make_unique<VirtualHid>();
        if (!virtualHid->plugPreset(virtualPreset))
            return false;
        m_platform = std::move(virtualHid);
    }
    HidRegistry::instance().setPlatform(m_platform.get());
    return true;
}

QCoro::Task<int> CtlApp::run(QStringList args) {
    QString command;
    QString virtualPreset;
    bool json = false;
    bool trace = false;
    for (const QString &arg : args) {
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help") || arg == QLatin1String("help")) {
            m_out << helpText();
            co_return Ok;
        } else if (arg == QLatin1String("--json")) {
            json = true;
        } else if (arg == QLatin1String("--trace")) {
            trace = true;
        } else if (arg.startsWith(QLatin1String("--virtual="))) {
            virtualPreset = arg.mid(10);
        } else if (arg == QLatin1String("--virtual")) {
            virtualPreset = QStringLiteral("cable");
        } else if (arg.startsWith(QLatin1Char('-')) || !command.isEmpty()) {
            m_err << "kv20ctl: unexpected argument '" << arg << "'\nTry 'kv20ctl --help'.\n";
            co_return Usage;
        } else {
            command = arg;
        }
    }
    if (command.isEmpty()) {
        m_err << helpText();
        co_return Usage;
    }
    if (command != QLatin1String("list") && command != QLatin1String("info")) {
        m_err << "kv20ctl: unknown command '" << command << "'\nTry 'kv20ctl --help'.\n";
        co_return Usage;
    }
    if (!setUpPlatform(virtualPreset)) {
        m_err << "kv20ctl: --virtual takes cable, dongle or both, not '" << virtualPreset << "'\n";
        co_return Usage;
    }
    if (trace) {
        QTextStream *err = &m_err;
        HidDevice::setTraceSink([err](const QString &line) {
            *err << line << '\n';
            err->flush();
        });
    }
    if (command == QLatin1String("list"))
        co_return co_await list();
    co_return co_await info(json);
}

QCoro::Task<int> CtlApp::list() {
    auto &registry = HidRegistry::instance();
    QList<PlatformHidDevice *> matching;
    for (auto *device : m_platform->allDevices())
        if (registry.passesFilter(device))
            matching.append(device);
    if (matching.isEmpty()) {
        m_err << "No Gaming Mouse KV20 found: no HID device with the vendor interface (usage page 65281, usage 16).\n";
        co_return NoDevice;
    }
    bool anyDenied = false;
    for (auto *device : matching) {
        const auto &info = device->info();
        m_out << QStringLiteral("%1:%2  %3  %4  %5\n")
                     .arg(info.vendorId.value_or(-1), 4, 16, QLatin1Char('0'))
                     .arg(info.productId.value_or(-1), 4, 16, QLatin1Char('0'))
                     .arg(normalizeProductName(info.productName).value_or(QStringLiteral("(no name)")), info.path,
                          info.canOpen ? QStringLiteral("ok") : QStringLiteral("no access"));
        m_out << QStringLiteral("    vendor id %1, product id %2\n")
                     .arg(info.vendorId.value_or(-1))
                     .arg(info.productId.value_or(-1));
        if (!info.canOpen) {
            anyDenied = true;
            m_out << "    cannot open " << info.path << ": " << info.accessError << '\n';
        }
    }
    if (anyDenied)
        m_out << "To give the logged-in user access, install the udev rule:\n    " << udevInstallCommand() << '\n';
    co_return Ok;
}

QCoro::Task<int> CtlApp::info(bool json) {
    auto entries = co_await HidRegistry::instance().devices(false, kVendorInterface);
    if (entries.isEmpty()) {
        m_err << "No Gaming Mouse KV20 found that this user may open. 'kv20ctl list' shows every device.\n";
        co_return NoDevice;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HidDeviceEntry &a, const HidDeviceEntry &b) { return a.vendorId < b.vendorId; });
    const HidDeviceEntry entry = entries.first();

    MouseApi api{CommandChannel(entry.address)};
    const int connectStatus = co_await api.getConnectStatus();
    const CatalogEntry product = ProductCatalog::findProduct(api.productName);
    const QString connectMode = api.getConnectMode();
    const VersionInfo version = co_await api.getVersionInfo();
    const auto battery = co_await api.getBatteryInfo();
    const auto keys = co_await api.getMouseKeys();
    const auto config = co_await api.getMouseConfigInfo();

    if (json) {
        JsonObjectText object;
        object.add(QStringLiteral("productName"), api.productName)
            .add(QStringLiteral("displayName"), product.displayName)
            .add(QStringLiteral("connectMode"), connectMode)
            .add(QStringLiteral("connectStatus"), connectStatus)
            .add(QStringLiteral("version"), version.version);
        if (battery)
            object.addRaw(QStringLiteral("battery"), JsonObjectText()
                                                         .add(QStringLiteral("battery_value"), battery->battery_value)
                                                         .add(QStringLiteral("charge_flag"), battery->charge_flag)
                                                         .text());
        else
            object.addRaw(QStringLiteral("battery"), QStringLiteral("null"));
        object.addRaw(QStringLiteral("keys"), keys ? MouseKey::listToJsonText(*keys) : QStringLiteral("null"));
        object.addRaw(QStringLiteral("config"), config ? config->toJsonText() : QStringLiteral("null"));
        m_out << object.text() << '\n';
        co_return Ok;
    }

    auto row = [&](const QString &label, const QString &value) { m_out << label.leftJustified(16) << value << '\n'; };
    row(QStringLiteral("Product"), api.productName);
    row(QStringLiteral("Display name"), product.displayName);
    row(QStringLiteral("Connection"), QStringLiteral("%1 (%2)").arg(connectMode, people(connectMode)));
    row(QStringLiteral("Status"), QString::number(connectStatus));
    row(QStringLiteral("Firmware"), version.version);
    row(QStringLiteral("Battery"), battery ? QStringLiteral("%1%, %2").arg(battery->battery_value).arg(
                                                 battery->charge_flag ? QStringLiteral("charging") : QStringLiteral("not charging"))
                                           : QStringLiteral("unknown (the mouse did not report it)"));
    m_out << "Buttons\n";
    if (keys) {
        for (const MouseKey &key : *keys)
            m_out << QStringLiteral("  %1  type %2  code1 %3  code2 %4  code3 %5\n")
                         .arg(key.index)
                         .arg(key.type, 3)
                         .arg(key.code1, 3)
                         .arg(key.code2, 3)
                         .arg(key.code3, 3);
    } else {
        m_out << "  (no answer)\n";
    }
    m_out << "Settings\n";
    if (config) {
        for (const auto &field : MouseConfig::fields())
            if (const auto &v = (*config).*field.member)
                m_out << "  " << QString::fromLatin1(field.name).leftJustified(16) << *v << '\n';
    } else {
        m_out << "  (no answer)\n";
    }
    co_return Ok;
}

} // namespace kv20
