/*
 * Sets up the particles and rings at random and moves them one frame at a time. create() comes
 * first: moveParticles() and turnRings() work on the lists and the size it leaves. setPointer()
 * only stores a position and a time; moveParticles() reads both, for the pull and for how long the
 * pointer has rested. Steps are per frame, not per millisecond, so the pace follows the frame
 * rate.
 */
#include "ui/home/ParticleSimulation.h"

namespace kv20 {

void ParticleSimulation::create(QSize size) {
    m_size = size;
    m_particles.clear();
    m_particles.reserve(look.particles);
    const float w = size.width(), h = size.height();
    for (int i = 0; i < look.particles; ++i) {
        Particle p;
        p.x = random() * w;
        p.y = random() * h;
        p.size = look.sizeRange * random() + look.smallestSize;
        p.vx = (random() - 0.5f) * look.speedSpread;
        p.vy = (random() - 0.5f) * look.speedSpread;
        p.hue = 360 * random();
        p.opacity = look.opacityRange * random() + look.faintestOpacity;
        p.twinkles = false;
        p.twinkleSpeed = look.twinkleRange * random() + look.slowestTwinkle;
        p.sine = random() > 1.f - look.sineShare;
        m_particles.append(p);
    }
    m_rings.clear();
    for (int i = 0; i < look.rings; ++i)
        m_rings.append({look.ringRadiusRange * random() + look.smallestRingRadius, random() * float(2 * M_PI),
                        (random() - 0.5f) * look.ringSpin, 360 * random()});
}

void ParticleSimulation::moveParticles(qint64 nowMs) {
    // Who twinkles is drawn once, on the first frame that finds the rest longer than 5000 ms, and
    // holds until a frame sees a recent pointer time again.
    if (nowMs - m_lastPointerMove > look.restBeforeTwinkleMs) {
        if (!m_twinkleActive) {
            m_twinkleActive = true;
            for (Particle &p : m_particles)
                p.twinkles = random() < look.twinklingShare;
        }
    } else {
        m_twinkleActive = false;
    }
    const float w = m_size.width(), h = m_size.height();
    const float px = float(m_pointer.x()), py = float(m_pointer.y());
    for (Particle &p : m_particles) {
        const float dx = px - p.x, dy = py - p.y;
        if (dx * dx + dy * dy < look.pointerReach * look.pointerReach) {
            // Going by the angle makes the pull equally strong at every distance without dividing
            // by it: at the pointer itself atan2(0, 0) is 0, so the particle gains 0.2 in x.
            const float a = std::atan2(dy, dx);
            p.vx += look.pointerPull * std::cos(a);
            p.vy += look.pointerPull * std::sin(a);
        }
        p.x += p.vx;
        p.y += p.vy;
        if (p.x < 0)
            p.x = w;
        else if (p.x > w)
            p.x = 0;
        if (p.y < 0)
            p.y = h;
        else if (p.y > h)
            p.y = 0;
        p.vx *= look.damping;
        p.vy *= look.damping;
        p.hue = std::fmod(p.hue + look.hueDrift, 360.f);
    }
}

void ParticleSimulation::turnRings() {
    for (Ring &ring : m_rings)
        ring.rotation += ring.speed;
}

void ParticleSimulation::setPointer(QPointF position, qint64 nowMs) {
    m_pointer = position;
    m_lastPointerMove = nowMs;
}

} // namespace kv20
