#pragma once

#include "ui/home/ParticleLook.h"

#include <QList>
#include <QPointF>
#include <QRandomGenerator>
#include <QSize>

#include <cmath>

namespace kv20 {

// The motion of the home page's particle field, as `look` sets it: particles drifting over the
// field, pulled by the pointer, wrapping round its edges and twinkling once the pointer has rested;
// and rings turning about its centre. It knows nothing of pixels: positions are logical.
class ParticleSimulation {
public:
    struct Particle {
        float x, y, size, vx, vy, hue, opacity;
        bool twinkles;
        float twinkleSpeed;
        bool sine;
    };
    struct Ring {
        float radius, rotation, speed, hue;
    };

    // Fresh particles spread over a field of this size, and fresh rings.
    void create(QSize size);
    // One frame's motion of the particles at wall-clock time nowMs. The rings turn apart, in
    // turnRings(): a frame shows them where they stood before it.
    void moveParticles(qint64 nowMs);
    void turnRings();
    void setPointer(QPointF position, qint64 nowMs);
    // A particle's alpha at time nowMs: its opacity, swinging to nothing and back while it twinkles.
    float alpha(const Particle &p, double nowMs) const {
        float alpha = p.opacity;
        if (m_twinkleActive && p.twinkles) {
            const double phase = nowMs * p.twinkleSpeed;
            alpha *= float(0.5 + 0.5 * (p.sine ? std::sin(phase) : std::cos(phase)));
        }
        return alpha;
    }

    const QList<Particle> &particles() const { return m_particles; }
    const QList<Ring> &rings() const { return m_rings; }
    bool twinkleActive() const { return m_twinkleActive; }
    QPointF pointer() const { return m_pointer; }
    void setSeed(quint32 seed) { m_random.seed(seed); }

private:
    float random() { return float(m_random.generateDouble()); }

    QList<Particle> m_particles;
    QList<Ring> m_rings;
    QSize m_size;
    QPointF m_pointer{0, 0};
    qint64 m_lastPointerMove = 0;
    bool m_twinkleActive = false;
    QRandomGenerator m_random{QRandomGenerator::securelySeeded()};
};

} // namespace kv20
