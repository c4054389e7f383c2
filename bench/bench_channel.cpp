#include <sys/prctl.h>
// What the command channel and the mouse command set cost on top of the device itself.
//
// 1. Overhead per command: sequential getConnectStatus calls against a virtual mouse that answers
//    at once, so everything measured is channel, command set, report buffering and event loop.
// 2. The `kv20ctl info` sequence against a virtual mouse that takes 1 ms per answer: wall time
//    divided by the sum of the answer delays; 1.00 would mean the software adds nothing.
//
// Each figure is the median of several runs; the machine may be busy with other work. Two more
// figures say where a missed goal comes from: the processor time per command (what the code costs
// when it is not waiting for a core), and the same sequence measured against what five 1 ms
// timers of this event loop really take, the virtual mouse's answers being such timers.
#include "BenchFigures.h"
#include "common/Completion.h"
#include "device/HidRegistry.h"
#include "device/virtual/VirtualHid.h"
#include "protocol/CommandChannel.h"
#include "protocol/MouseApi.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kv20;
using namespace kv20::bench;

namespace {

constexpr int kCommands = 2000;
constexpr int kOverheadRuns = 9;
constexpr double kOverheadGoalUs = 50.0;

constexpr int kInfoLatencyMs = 1;
constexpr int kInfoCommands = 5;
constexpr int kInfoRuns = 31;
constexpr double kInfoGoalRatio = 1.10;

// Nanoseconds for `count` 1 ms one-shot timers in a row, started the way the virtual mouse
// delays its answers.
QCoro::Task<qint64> timerChain(int count, int ms) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        Completion<Done> fired;
        QTimer::singleShot(ms, [fired] { fired.resolve(Done{}); });
        co_await fired;
    }
    co_return timer.nsecsElapsed();
}

// Nanoseconds for `count` sequential connection-status commands; -1 when an answer was wrong.
QCoro::Task<qint64> connectStatusRun(MouseApi &api, int count, int expected) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        if (co_await api.getConnectStatus() != expected)
            co_return -1;
    co_return timer.nsecsElapsed();
}

// Nanoseconds for the reads kv20ctl info makes, in its order; -1 when any of them failed.
QCoro::Task<qint64> infoRun(MouseApi &api) {
    QElapsedTimer timer;
    timer.start();
    const int status = co_await api.getConnectStatus();
    const VersionInfo version = co_await api.getVersionInfo();
    const auto battery = co_await api.getBatteryInfo();
    const auto keys = co_await api.getMouseKeys();
    const auto config = co_await api.getMouseConfigInfo();
    const qint64 elapsed = timer.nsecsElapsed();
    if (status != 1 || version.version != QLatin1String("1.0.2") || !battery || !keys || keys->size() != 6 || !config)
        co_return -1;
    co_return elapsed;
}

} // namespace

int main(int argc, char *argv[]) {
    // The virtual mouse stands its reply latency in with a 1 ms timer, which the kernel's default
    // 50 us timer slack stretches; a real mouse's reply wakes the reader through hidraw instead.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));

    VirtualHid hid;
    HidRegistry::instance().setPlatform(&hid);
    VirtualHidDevice *device = hid.plugMouse(MouseFirmware::Flavour::Cable);
    const HidDeviceEntry entry = HidRegistry::instance().registerDevice(device);
    MouseApi api{CommandChannel(entry.address)};
    const int status = device->firmware()->connectStatus;

    // Opens the device and warms caches and allocators before anything is timed.
    if (QCoro::waitFor(connectStatusRun(api, 200, status)) < 0) {
        std::fprintf(stderr, "bench_channel: the virtual mouse does not answer correctly\n");
        return 1;
    }

    device->latencyMs = 0;
    std::vector<double> perCommandUs, cpuPerCommandUs;
    for (int run = 0; run < kOverheadRuns; ++run) {
        const qint64 cpuStart = processCpuNs();
        const qint64 ns = QCoro::waitFor(connectStatusRun(api, kCommands, status));
        const qint64 cpuNs = processCpuNs() - cpuStart;
        if (ns < 0) {
            std::fprintf(stderr, "bench_channel: a connection-status answer was wrong\n");
            return 1;
        }
        perCommandUs.push_back(double(ns) / kCommands / 1000.0);
        cpuPerCommandUs.push_back(double(cpuNs) / kCommands / 1000.0);
    }
    const double overhead = median(perCommandUs);
    std::printf("command overhead (getConnectStatus, latency 0 ms, %d sequential x %d runs): median %.2f us/command "
                "[min %.2f, max %.2f] (goal < %.0f us: %s)\n",
                kCommands, kOverheadRuns, overhead, *std::min_element(perCommandUs.begin(), perCommandUs.end()),
                *std::max_element(perCommandUs.begin(), perCommandUs.end()), kOverheadGoalUs,
                verdict(overhead < kOverheadGoalUs));
    std::printf("  processor time of the same runs: median %.2f us/command\n", median(cpuPerCommandUs));

    device->latencyMs = kInfoLatencyMs;
    const double repliesNs = double(kInfoCommands) * kInfoLatencyMs * 1e6;
    std::vector<double> ratios, timerChains, toTimers;
    for (int run = 0; run < kInfoRuns; ++run) {
        // Interleaved, so that both see the same load on the machine.
        const qint64 timersNs = QCoro::waitFor(timerChain(kInfoCommands, kInfoLatencyMs));
        const qint64 ns = QCoro::waitFor(infoRun(api));
        if (ns < 0) {
            std::fprintf(stderr, "bench_channel: the info sequence failed\n");
            return 1;
        }
        ratios.push_back(double(ns) / repliesNs);
        timerChains.push_back(double(timersNs) / repliesNs);
        toTimers.push_back(double(ns) / double(timersNs));
    }
    const double ratio = median(ratios);
    std::printf("info sequence (5 commands, latency %d ms, %d runs): median %.3f ms wall / %.0f ms of replies = "
                "ratio %.3f [min %.3f, max %.3f] (goal < %.2f: %s)\n",
                kInfoLatencyMs, kInfoRuns, ratio * repliesNs / 1e6, repliesNs / 1e6, ratio,
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                kInfoGoalRatio, verdict(ratio < kInfoGoalRatio));
    std::printf("  five bare %d ms timers of this event loop take %.3f ms (ratio %.3f); the info sequence takes %.3f "
                "times that\n",
                kInfoLatencyMs, median(timerChains) * repliesNs / 1e6, median(timerChains), median(toTimers));

    HidRegistry::instance().setPlatform(nullptr);
    return 0;
}
