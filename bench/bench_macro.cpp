#include <sys/prctl.h>
// The macro image: (a) encoding a full slot of 495 events; (b) uploading that image (37 pieces and
// the commit) to a virtual mouse that answers each command after 1 ms, as the ratio of the wall
// time to the 38 ms the mouse itself spends before answering. Goal for (b): under 1.10. (c) the same
// upload followed by its read-back and comparison, as saving a macro runs it, against the 75 ms of
// its 75 replies. Goal for (c): 1.10 or less.
#include "BenchFigures.h"
#include "context/DeviceContext.h"
#include "device/HidDevice.h"
#include "device/HidMonitor.h"
#include "device/HidRegistry.h"
#include "device/virtual/VirtualHid.h"
#include "protocol/CommandChannel.h"
#include "protocol/MacroImage.h"
#include "protocol/MouseApi.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonValue>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include <chrono>

#include <algorithm>
#include <optional>
#include <vector>

using namespace kv20;
using namespace kv20::bench;

namespace {

// 495 key events over 32 macros, with a pause after every other event.
MacroList fullSlot() {
    MacroList list;
    for (int m = 0; m < 32; ++m) {
        Macro macro;
        macro.name = QStringLiteral("m%1").arg(m);
        const int events = 495 / 32 + (m < 495 % 32 ? 1 : 0);
        for (int i = 0; i < events; ++i) {
            MacroAction key;
            key.type = 1;
            key.webCode = QJsonValue(i % 3 ? QStringLiteral("KeyA") : QStringLiteral("ShiftLeft"));
            key.action = i % 2 ? QStringLiteral("keyup") : QStringLiteral("keydown");
            macro.actions.append(key);
            if (i % 2) {
                MacroAction pause;
                pause.type = 2;
                pause.delay = 20 + i;
                macro.actions.append(pause);
            }
        }
        list.append(macro);
    }
    return list;
}

} // namespace

int main(int argc, char **argv) {
    // The virtual mouse stands its reply latency in with a 1 ms timer, which the kernel's default
    // 50 us timer slack stretches; a real mouse's reply wakes the reader through hidraw instead.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const MacroList list = fullSlot();
    if (MacroImage::eventCount(list) != 495) {
        out << "the benchmark list does not hold 495 events\n";
        return 1;
    }

    // (a) Encoder.
    std::vector<double> encodeUs;
    int size = 0;
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer t;
        t.start();
        const auto image = MacroImage::encode(list);
        encodeUs.push_back(t.nsecsElapsed() / 1000.0);
        size = int(image.value().size());
    }
    out << QStringLiteral("encode full slot (495 events, %1 bytes): median %2 us, min %3 us over %4 runs\n")
               .arg(size)
               .arg(median(encodeUs), 0, 'f', 1)
               .arg(*std::min_element(encodeUs.begin(), encodeUs.end()), 0, 'f', 1)
               .arg(encodeUs.size());

    // (b) Upload to a virtual mouse answering after 1 ms, set up as the test fixture does.
    VirtualHid hid;
    HidRegistry::instance().setPlatform(&hid);
    VirtualHidDevice *device = hid.plugMouse(MouseFirmware::Flavour::Cable);
    const HidDeviceEntry entry = HidRegistry::instance().registerDevice(device);
    MouseApi api{CommandChannel(entry.address)};
    device->latencyMs = 1;

    auto upload = [&]() -> std::optional<double> {
        const int commitsBefore = device->firmware()->macroCommits;
        device->clearWritten();
        auto run = [&]() -> QCoro::Task<bool> { co_return (co_await api.setMacro(list)).ok(); };
        QElapsedTimer t;
        t.start();
        const bool ok = QCoro::waitFor(run());
        const double ms = t.nsecsElapsed() / 1e6;
        if (!ok || device->written().size() != 38 || device->firmware()->macroCommits != commitsBefore + 1 ||
            device->firmware()->checksumErrors != 0)
            return std::nullopt;
        return ms;
    };
    if (!upload()) { // warm-up: opens the device
        out << "upload failed\n";
        return 1;
    }
    std::vector<double> ratios, walls;
    const double latencySum = 38 * device->latencyMs;
    for (int i = 0; i < 21; ++i) {
        const auto ms = upload();
        if (!ms) {
            out << "upload failed\n";
            return 1;
        }
        walls.push_back(*ms);
        ratios.push_back(*ms / latencySum);
    }
    const double wall = median(walls);
    out << QStringLiteral("upload full slot (37 pieces + commit, 1 ms replies): median %1 ms for %2 ms of reply "
                          "latency, ratio %3 (min %4, max %5; goal < 1.10), %6 us per command beyond the latency\n")
               .arg(wall, 0, 'f', 2)
               .arg(latencySum, 0, 'f', 0)
               .arg(median(ratios), 0, 'f', 3)
               .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 3)
               .arg(*std::max_element(ratios.begin(), ratios.end()), 0, 'f', 3)
               .arg((wall - latencySum) * 1000 / 38, 0, 'f', 0);

    // (c) The upload as a save runs it: the same 38 commands, then the read-back of the 2048 bytes
    // the image occupies (37 reads queued at once) and their comparison with the image; 75 replies.
    auto verifiedUpload = [&]() -> std::optional<double> {
        device->clearWritten();
        auto run = [&]() -> QCoro::Task<bool> {
            co_return (co_await DeviceContext::uploadMacros(QPointer<MouseApi>(&api), list)).ok();
        };
        QElapsedTimer t;
        t.start();
        const bool ok = QCoro::waitFor(run());
        const double ms = t.nsecsElapsed() / 1e6;
        if (!ok || device->written().size() != 75)
            return std::nullopt;
        return ms;
    };
    const double verifiedLatencySum = 75 * device->latencyMs;
    std::vector<double> verifiedRatios, verifiedWalls;
    for (int i = 0; i < 21; ++i) {
        const auto ms = verifiedUpload();
        if (!ms) {
            out << "verified upload failed\n";
            return 1;
        }
        verifiedWalls.push_back(*ms);
        verifiedRatios.push_back(*ms / verifiedLatencySum);
    }
    const double verifiedRatio = median(verifiedRatios);
    out << QStringLiteral(
               "upload full slot with read-back (38 writes + 37 reads, 1 ms replies): median %1 ms for %2 ms "
               "of reply latency, ratio %3 (min %4, max %5; goal <= 1.10: %6)\n")
               .arg(median(verifiedWalls), 0, 'f', 2)
               .arg(verifiedLatencySum, 0, 'f', 0)
               .arg(verifiedRatio, 0, 'f', 3)
               .arg(*std::min_element(verifiedRatios.begin(), verifiedRatios.end()), 0, 'f', 3)
               .arg(*std::max_element(verifiedRatios.begin(), verifiedRatios.end()), 0, 'f', 3)
               .arg(QLatin1String(verdict(verifiedRatio <= 1.10)));

    // For comparison: the same upload with immediate replies (the channel's own cost per command),
    // and 38 bare 1 ms timer waits in this event loop (the floor any 1 ms reply chain can reach here).
    device->latencyMs = 0;
    std::vector<double> immediate;
    for (int i = 0; i < 21; ++i) {
        const auto ms = upload();
        if (!ms) {
            out << "upload failed\n";
            return 1;
        }
        immediate.push_back(*ms);
    }
    auto timerChain = []() -> QCoro::Task<bool> {
        for (int i = 0; i < 38; ++i) {
            QTimer pause;
            pause.setTimerType(Qt::PreciseTimer);
            pause.setSingleShot(true);
            pause.start(std::chrono::milliseconds(1));
            co_await pause;
        }
        co_return true;
    };
    std::vector<double> chains;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(timerChain());
        chains.push_back(t.nsecsElapsed() / 1e6);
    }
    out << QStringLiteral("same upload with immediate replies: median %1 ms (%2 us per command); 38 bare 1 ms timer "
                          "waits: median %3 ms (ratio %4)\n")
               .arg(median(immediate), 0, 'f', 2)
               .arg(median(immediate) * 1000 / 38, 0, 'f', 0)
               .arg(median(chains), 0, 'f', 2)
               .arg(median(chains) / latencySum, 0, 'f', 3);

    CommandChannel::resetAll();
    HidDevice::resetReportStates();
    HidMonitor::reset();
    HidRegistry::instance().reset();
    return 0;
}
