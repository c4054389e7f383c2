#pragma once

// What the page tests share: a clean device world of virtual mice, an English language service on
// a store in a temporary directory, and a grant chooser that counts how often it is shown.

#include "device/HidDevice.h"
#include "device/HidMonitor.h"
#include "device/HidRegistry.h"
#include "device/virtual/VirtualHid.h"
#include "i18n/LanguageService.h"
#include "protocol/CommandChannel.h"
#include "storage/KeyValueStore.h"
#include "ui/home/DeviceChooserDialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <functional>

namespace kv20::test {

// The virtual HID facility, with a probe that runs whenever the granted devices are listed.
class ProbedHid : public VirtualHid {
public:
    std::function<void()> onList;
    Result<QList<PlatformHidDevice *>> grantedDevices() override {
        if (onList)
            onList();
        return VirtualHid::grantedDevices();
    }
};

class UiEnvironment {
public:
    UiEnvironment() {
        resetWorld();
        HidRegistry::instance().setPlatform(&hid);
        HidRegistry::instance().setChooser([this](QList<DeviceFilter>) {
            ++chooserCalls;
            return DeviceChooserDialog::choose(nullptr, &language);
        });
    }
    ~UiEnvironment() {
        // Pages that a router dropped go now, while the devices they point at still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DeviceChooserDialog::setNextAnswer(nullptr);
        HidRegistry::instance().setChooser({});
        resetWorld();
    }
    UiEnvironment(const UiEnvironment &) = delete;
    UiEnvironment &operator=(const UiEnvironment &) = delete;

    // Plugs a virtual mouse; a receiver reports connectStatus (2: linked to its mouse).
    VirtualHidDevice *plug(MouseFirmware::Flavour flavour, int connectStatus = -1) {
        auto firmware = std::make_shared<MouseFirmware>(flavour);
        if (connectStatus >= 0)
            firmware->connectStatus = connectStatus;
        return hid.plugMouse(std::move(firmware));
    }
    // A mouse of another maker with the same vendor interface, which never answers.
    VirtualHidDevice *plugOther(std::optional<QString> productName, int vendorId = 50000) {
        PlatformDeviceInfo info;
        info.vendorId = vendorId;
        info.productId = 1;
        info.productName = std::move(productName);
        info.collections = QList<HidCollection>{{1, 2}, {65281, 16}};
        return hid.plugDevice(info);
    }

    QTemporaryDir dir;
    KeyValueStore store{dir.filePath(QStringLiteral("store.json"))};
    LanguageService language{&store};
    ProbedHid hid;
    int chooserCalls = 0;

private:
    static void resetWorld() {
        CommandChannel::resetAll();
        HidDevice::resetReportStates();
        HidMonitor::reset();
        HidRegistry::instance().reset();
    }
};

} // namespace kv20::test
