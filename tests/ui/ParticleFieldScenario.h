#pragma once

// A fixed run of the home page's particle field, shared by its tests at each pixel ratio: a seed,
// 100 frames with the pointer circling the middle of a 320 × 200 field, then 40 frames after the
// pointer has rested for over 5 s (twinkling), at fixed times. Reference pictures of frames of this
// run (tests/ui/particlefield/ratio<10 × ratio>-frame<n>.png) were drawn by the field before its
// drawing was made incremental: the field must still draw exactly these.

#include "ui/common/Theme.h"
#include "ui/home/ParticleField.h"

#include <QCoreApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <cmath>
#include <functional>

namespace kv20::test {

constexpr quint32 kScenarioSeed = 20261217;
constexpr int kScenarioFrames = 140;
inline const QSize kScenarioSize{320, 200};

// Frame i (from 0) of the run: sets the pointer where it moves, and returns the frame's time.
inline qint64 scenarioStep(ParticleField &field, int i) {
    constexpr qint64 t0 = 1'000'000;
    if (i < 100) {
        const qint64 now = t0 + 16 * i;
        const double a = i * 0.07;
        field.setPointer(QPointF(160 + 90 * std::cos(a), 100 + 60 * std::sin(a)), now);
        return now;
    }
    return t0 + 99 * 16 + 5001 + 16 * (i - 100);
}

inline QImage referenceFrame(qreal ratio, int frame) {
    return QImage(QStringLiteral(KV20_PARTICLE_FRAMES_DIR "/ratio%1-frame%2.png").arg(int(ratio * 10)).arg(frame))
        .convertToFormat(QImage::Format_RGB32);
}

// Empty when both pictures are alike pixel for pixel; else what differs (and the picture drawn
// is left in the temporary directory to look at).
inline QString differences(const QImage &drawn, const QImage &expected, const QString &name) {
    const QImage a = drawn.convertToFormat(QImage::Format_RGB32);
    if (a.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(expected.width())
            .arg(expected.height());
    int count = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != expected.pixel(x, y)) {
                if (count++ == 0)
                    first = QPoint(x, y);
            }
    if (count == 0)
        return {};
    const QString path = QDir::temp().filePath(name + QStringLiteral(".png"));
    a.save(path);
    return QStringLiteral("%1 pixels differ, the first at (%2, %3): %4 instead of %5; drawn: %6")
        .arg(count)
        .arg(first.x())
        .arg(first.y())
        .arg(a.pixel(first) & 0xffffff, 6, 16, QLatin1Char('0'))
        .arg(expected.pixel(first) & 0xffffff, 6, 16, QLatin1Char('0'))
        .arg(path);
}

// What the screen shows in a rectangle of a frameless window at the screen's corner (window
// coordinates), in device pixels, as the window's backing store put it there (a grab of the window
// alone comes in logical pixels).
inline QImage shownOnScreen(const QWidget &window, const QRect &area) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const qreal ratio = window.devicePixelRatioF();
    return window.screen()
        ->grabWindow(0)
        .toImage()
        .convertToFormat(QImage::Format_RGB32)
        .copy(QRect(area.topLeft() * ratio, area.size() * ratio));
}

// Runs the scenario in a shown field that paints itself after every `paintEvery` frames (the
// frames between add up their changed tiles), and compares what reached the window's backing
// store with the field's buffer after each paint and with the reference at the end, where the
// screen's ratio has one. Empty when all agree.
inline QString runOnScreen(int paintEvery) {
    ParticleField field;
    field.setManualFrames(true);
    field.setSeed(kScenarioSeed);
    field.setWindowFlags(Qt::FramelessWindowHint);
    field.setGeometry(QRect(field.screen()->geometry().topLeft(), kScenarioSize));
    field.show();
    if (!QTest::qWaitForWindowExposed(&field))
        return QStringLiteral("the field was never shown");
    if (field.mapToGlobal(QPoint(0, 0)) != field.screen()->geometry().topLeft())
        return QStringLiteral("the field is not at the screen's corner");
    const auto shown = [&field] { return shownOnScreen(field, field.rect()); };
    const QString name =
        QStringLiteral("particlefield-screen-ratio%1-every%2").arg(field.devicePixelRatioF()).arg(paintEvery);
    for (int i = 0; i < kScenarioFrames; ++i) {
        field.advance(scenarioStep(field, i));
        if ((i + 1) % paintEvery != 0 && i + 1 != kScenarioFrames)
            continue;
        const QString wrong = differences(shown(), field.buffer(), name);
        if (!wrong.isEmpty())
            return QStringLiteral("after frame %1: %2").arg(i + 1).arg(wrong);
    }
    const QImage reference = referenceFrame(field.devicePixelRatioF(), kScenarioFrames);
    if (reference.isNull())
        return {};
    return differences(shown(), reference, name);
}

// A shown field before its first frame: the window shows the page's vertical gradient, as a
// painter draws it, in device pixels. Empty when it does.
inline QString gradientOnScreen() {
    ParticleField field;
    field.setManualFrames(true);
    field.setWindowFlags(Qt::FramelessWindowHint);
    field.setGeometry(QRect(field.screen()->geometry().topLeft(), kScenarioSize));
    field.show();
    if (!QTest::qWaitForWindowExposed(&field))
        return QStringLiteral("the field was never shown");
    QCoreApplication::processEvents();
    if (field.framesDrawn() != 0)
        return QStringLiteral("a frame was drawn");
    const qreal ratio = field.devicePixelRatioF();
    const QImage shown = shownOnScreen(field, field.rect());
    QImage expected(kScenarioSize * ratio, QImage::Format_RGB32);
    expected.setDevicePixelRatio(ratio);
    QLinearGradient gradient(0, 0, 0, kScenarioSize.height());
    gradient.setColorAt(0, theme::fieldTop);
    gradient.setColorAt(1, theme::fieldBottom);
    QPainter(&expected).fillRect(QRect(QPoint(0, 0), kScenarioSize), gradient);
    return differences(shown, expected, QStringLiteral("particlefield-gradient-ratio%1").arg(ratio));
}

} // namespace kv20::test
