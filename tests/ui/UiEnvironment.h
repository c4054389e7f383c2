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
#include "support/ManualTimers.h"
#include "ui/home/DeviceChooserDialog.h"
#include "ui/home/HomePage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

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
    // The clock of the home pages' refresh debounce: it moves only when a test advances it.
    ManualTimers timers;

private:
    static void resetWorld() {
        CommandChannel::resetAll();
        HidDevice::resetReportStates();
        HidMonitor::reset();
        HidRegistry::instance().reset();
    }
};

// Lets a home page on the manual clock come to rest: every pending debounce runs at once, and the
// refreshes it starts are waited for, until the page is idle and nothing is pending.
inline bool settle(const HomePage &page, ManualTimers &timers, int timeoutMs = 8000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTest::qWait(10); // hot-plug events and replies in flight land
        if (page.isBusy())
            continue;
        if (!timers.anyActive()) {
            QTest::qWait(20);
            if (!timers.anyActive() && !page.isBusy())
                return true;
            continue;
        }
        timers.advance(HomePage::kDebounceMs);
    }
    return false;
}

} // namespace kv20::test
