// The motion of the home page's particle field on its own, without a widget or pixels: particles
// that leave the field come back over the opposite edge, the pointer gathers the particles within
// its reach, and twinkling swings a particle's alpha between nothing and its opacity.
#include "ui/home/ParticleSimulation.h"

#include <QTest>

#include <cmath>

using namespace kv20;

namespace {

constexpr qint64 kStart = 1'000'000;
constexpr qint64 kFrameMs = 16;

double distance(const ParticleSimulation::Particle &p, QPointF q) {
    return std::hypot(p.x - q.x(), p.y - q.y());
}

} // namespace

class ParticleSimulationTest : public QObject {
    Q_OBJECT
private slots:
    void particlesWrapRoundTheField_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPointF>("pointer");
        QTest::newRow("the window's start size, pointer in the middle") << QSize(1550, 810) << QPointF(775, 405);
        QTest::newRow("a small field, pointer at its corner") << QSize(320, 200) << QPointF(0, 0);
        QTest::newRow("a field smaller than the pointer's reach") << QSize(80, 60) << QPointF(-2000, -2000);
        QTest::newRow("pointer outside the field") << QSize(320, 200) << QPointF(-2000, -2000);
    }
    void particlesWrapRoundTheField() {
        // Every frame every particle is inside the field, and one that leaves it over an edge comes
        // back at the opposite edge, where it goes on in the same direction.
        QFETCH(QSize, size);
        QFETCH(QPointF, pointer);
        ParticleSimulation simulation;
        simulation.setSeed(11);
        simulation.create(size);
        const float w = size.width(), h = size.height();
        // Whether particles came back at the left, right, top and bottom edge.
        bool cameBack[4] = {};
        qint64 now = kStart;
        for (int frame = 1; frame <= 600; ++frame) {
            const QList<ParticleSimulation::Particle> before = simulation.particles();
            simulation.setPointer(pointer, now += kFrameMs);
            simulation.moveParticles(now);
            for (int i = 0; i < before.size(); ++i) {
                const ParticleSimulation::Particle &p = simulation.particles()[i];
                bool right = p.x >= 0 && p.x <= w && p.y >= 0 && p.y <= h;
                if (std::abs(p.x - before[i].x) > w / 2) {
                    cameBack[p.vx < 0 ? 1 : 0] = true;
                    right = right && p.x == (p.vx < 0 ? w : 0.f);
                }
                if (std::abs(p.y - before[i].y) > h / 2) {
                    cameBack[p.vy < 0 ? 3 : 2] = true;
                    right = right && p.y == (p.vy < 0 ? h : 0.f);
                }
                if (!right)
                    QFAIL(qPrintable(QStringLiteral("frame %1: particle %2 went from (%3, %4) to (%5, %6)")
                                         .arg(frame)
                                         .arg(i)
                                         .arg(before[i].x)
                                         .arg(before[i].y)
                                         .arg(p.x)
                                         .arg(p.y)));
            }
        }
        for (const bool edge : cameBack)
            QVERIFY(edge);
    }

    void pointerGathersTheParticlesWithinItsReach() {
        // Two fields alike but for the pointer: in one it rests in the middle, in the other far
        // outside. The particles that start within its reach end up nearer to it in the first.
        const QPointF middle(300, 200);
        const auto meanDistance = [&middle](QPointF pointer) {
            ParticleSimulation simulation;
            simulation.setSeed(3);
            simulation.create(QSize(600, 400));
            QList<int> near;
            for (int i = 0; i < simulation.particles().size(); ++i)
                if (distance(simulation.particles()[i], middle) < look.pointerReach)
                    near << i;
            qint64 now = kStart;
            for (int frame = 0; frame < 40; ++frame) {
                simulation.setPointer(pointer, now += kFrameMs);
                simulation.moveParticles(now);
            }
            double sum = 0;
            for (const int i : near)
                sum += distance(simulation.particles()[i], middle);
            return sum / near.size();
        };
        const double drawn = meanDistance(middle), free = meanDistance(QPointF(-5000, -5000));
        QVERIFY2(drawn < 0.75 * free, qPrintable(QStringLiteral("%1 against %2").arg(drawn).arg(free)));
    }

    void twinklingSwingsTheAlpha() {
        // While the pointer moves, every particle is drawn at its opacity. Once it has rested, a
        // twinkling particle's alpha goes from nothing to its opacity and back within a turn of its
        // phase (at most 2 pi / the slowest twinkle ms), never beyond; the others stay as they were.
        ParticleSimulation simulation;
        simulation.setSeed(8);
        simulation.create(QSize(400, 300));
        const qint64 moved = kStart;
        simulation.setPointer(QPointF(200, 150), moved);
        simulation.moveParticles(moved + 2000);
        for (const auto &p : simulation.particles())
            QCOMPARE(simulation.alpha(p, moved + 2000), p.opacity);

        const qint64 rested = moved + look.restBeforeTwinkleMs + 1;
        simulation.moveParticles(rested);
        QVERIFY(simulation.twinkleActive());
        const qint64 turn = qint64(std::ceil(2 * M_PI / look.slowestTwinkle));
        bool anyTwinkles = false;
        for (const auto &p : simulation.particles()) {
            float low = p.opacity, high = 0;
            for (qint64 t = rested; t <= rested + turn; ++t) {
                const float alpha = simulation.alpha(p, double(t));
                QVERIFY2(alpha >= 0 && alpha <= p.opacity, qPrintable(QString::number(alpha)));
                low = std::min(low, alpha);
                high = std::max(high, alpha);
            }
            if (p.twinkles) {
                anyTwinkles = true;
                QVERIFY2(low < 0.02f * p.opacity && high > 0.98f * p.opacity,
                         qPrintable(QStringLiteral("from %1 to %2 of %3").arg(low).arg(high).arg(p.opacity)));
            } else {
                QCOMPARE(low, p.opacity);
                QCOMPARE(high, p.opacity);
            }
        }
        QVERIFY(anyTwinkles);
    }
};

QTEST_GUILESS_MAIN(ParticleSimulationTest)

#include "test_particlesimulation.moc"
