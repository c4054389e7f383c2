// What one frame of the home page's particle field costs: veil, rings, update and particles drawn
// into the field's buffer at the window's start size, 1550 × 810 logical pixels, on screens of
// device-pixel ratio 1 and 2, once with the pointer moving (no twinkling) and once with it at rest
// for more than 5 s (about 30 % of the particles twinkle). Time is driven explicitly, one frame
// every 16 ms.
//
// Each figure is the median over the measured frames after a warm-up, in wall time and in the
// processor time of the whole process: Qt's raster engine hands large fills to its thread pool,
// so the drawing thread's own time would leave part of the cost out, and the wall time grows
// when the machine is busy with other work. The goals (0.5 ms at ratio 1, 1 ms at ratio 2) are
// checked against the processor time.
//
// Usage: bench_particles [frames]   (default 400, at least 300)
//        bench_particles --save DIR   writes each case's last frame to DIR as a PNG, to look at
#include "ui/home/ParticleField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kv20;

namespace {

constexpr int kWarmUp = 60;
constexpr qint64 kFrameMs = 16;

qint64 processCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    double wallMs, cpuMs;
};

Figures measure(qreal ratio, bool twinkling, int frames, const QString &saveDir) {
    ParticleField field;
    field.setSeed(1);
    field.create(QSize(1550, 810), ratio);
    qint64 now = 1'000'000;
    // At rest since the start: frames begin after the 5 s that start the twinkling.
    field.setPointer(QPointF(775, 405), now);
    if (twinkling)
        now += 6000;
    std::vector<double> wall, cpu;
    for (int i = 0; i < kWarmUp + frames; ++i) {
        now += kFrameMs;
        if (!twinkling) {
            // The pointer circles the middle of the window, so some particles are attracted.
            const double a = i * 0.05;
            field.setPointer(QPointF(775 + 300 * std::cos(a), 405 + 200 * std::sin(a)), now);
        }
        QElapsedTimer clock;
        const qint64 cpu0 = processCpuNs();
        clock.start();
        field.renderFrame(now);
        const qint64 ns = clock.nsecsElapsed();
        const qint64 cpuNs = processCpuNs() - cpu0;
        if (i >= kWarmUp) {
            wall.push_back(ns / 1e6);
            cpu.push_back(cpuNs / 1e6);
        }
    }
    if (!saveDir.isEmpty())
        field.buffer().save(QStringLiteral("%1/particles-ratio%2-twinkling-%3.png")
                                .arg(saveDir)
                                .arg(int(ratio))
                                .arg(twinkling ? QStringLiteral("on") : QStringLiteral("off")));
    if (field.twinkleActive() != twinkling)
        std::fprintf(stderr, "bench_particles: twinkling is %s, not as intended\n",
                     field.twinkleActive() ? "on" : "off");
    return {median(wall), median(cpu)};
}

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString saveDir;
    int frames = 400;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--save") == 0 && i + 1 < argc)
            saveDir = QString::fromLocal8Bit(argv[++i]);
        else
            frames = std::max(300, std::atoi(argv[i]));
    }
    int missed = 0;
    for (const qreal ratio : {1.0, 2.0}) {
        const double goal = ratio > 1 ? 1.0 : 0.5;
        for (const bool twinkling : {false, true}) {
            const Figures f = measure(ratio, twinkling, frames, saveDir);
            const bool met = f.cpuMs <= goal;
            missed += met ? 0 : 1;
            std::printf("particle frame 1550x810 ratio %.0f twinkling %-3s: median %6.3f ms wall, %6.3f ms processor "
                        "(%d frames; goal %.1f ms) %s\n",
                        ratio, twinkling ? "on" : "off", f.wallMs, f.cpuMs, frames, goal, met ? "met" : "MISSED");
            std::fflush(stdout);
        }
    }
    return missed ? 1 : 0;
}
