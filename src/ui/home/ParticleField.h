#pragma once

#include "ui/home/ParticleCompositor.h"
#include "ui/home/ParticleLook.h"
#include "ui/home/ParticleSimulation.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRegion>
#include <QTimer>
#include <QWidget>

namespace kv20 {

// The home page's animated background: drifting particles that the pointer attracts and that
// twinkle when it rests, over slowly turning rings, with trails from a translucent veil (their
// motion is ParticleSimulation's, as `look` sets it). Frames are drawn by ParticleCompositor into
// an off-screen buffer, paced by the screen's refresh rate and only while the widget can be seen;
// each frame repaints only the parts of the widget whose pixels it changed.
class ParticleField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kParticles = look.particles;
    static constexpr int kRings = look.rings;
    static constexpr qint64 kRestBeforeTwinkleMs = look.restBeforeTwinkleMs;
    static constexpr int kTile = ParticleCompositor::kTile;

    using Particle = ParticleSimulation::Particle;
    using Ring = ParticleSimulation::Ring;

    explicit ParticleField(QWidget *parent = nullptr);

    // The field for a size and pixel ratio: fresh particles and rings; the buffer is made anew,
    // cleared, by the next frame.
    void create(QSize size, qreal devicePixelRatio);
    // One frame: veil, rings, update, particles, at wall-clock time nowMs.
    void renderFrame(qint64 nowMs);
    // One frame, and a repaint of the parts of the widget that it changed.
    void advance(qint64 nowMs);
    // The parts of the widget (logical pixels) that the last frame changed.
    const QRegion &changedRegion() const { return m_changed; }
    // Frames come only from advance(), not from the frame loop (for tests that set the time).
    void setManualFrames(bool manual);
    // Whether tiles that cannot change are left alone (the default); without, every frame veils
    // and draws the whole field, as the algorithm is written (for tests comparing the two).
    void setSkipRestingTiles(bool skip) { m_compositor.setSkipRestingTiles(skip); }
    // The share of the field's tiles that the last frame veiled and drew into.
    double workedShare() const { return m_compositor.workedShare(); }
    void setPointer(QPointF position, qint64 nowMs) { m_simulation.setPointer(position, nowMs); }
    QPointF pointer() const { return m_simulation.pointer(); }

    // What the frames drew (device pixels), as one image; null until the first frame after create().
    QImage buffer() const { return m_compositor.buffer(); }
    // How many of the field's tiles hold pixels of their own, and how many tiles it has.
    int heldTiles() const { return m_compositor.heldTiles(); }
    int indexedTiles() const { return m_compositor.indexedTiles(); }
    size_t storedBytes() const { return m_compositor.storedBytes(); }
    QSize tileCount() const { return m_compositor.tileCount(); }
    const QList<Particle> &particles() const { return m_simulation.particles(); }
    const QList<Ring> &rings() const { return m_simulation.rings(); }
    bool twinkleActive() const { return m_simulation.twinkleActive(); }
    bool isAnimating() const { return m_running; }
    int framesDrawn() const { return m_compositor.framesDrawn(); }
    void setSeed(quint32 seed) { m_simulation.setSeed(seed); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateRunning();
    void countShownFrame();
    void scheduleFrame();
    void tick();

    ParticleSimulation m_simulation;
    ParticleCompositor m_compositor;
    QRegion m_changed;
    bool m_repaintAll = false; // the buffer was cleared: the next frame repaints the whole widget
    bool m_created = false;
    bool m_painted = false;
    int m_shownFrame = -1;
    int m_framesShown = 0;
    bool m_running = false;
    bool m_manualFrames = false;
    // Frame times on m_clock: the next frame is due at m_nextFrameMs, every 1000 / refresh rate ms.
    double m_nextFrameMs = 0;
    double m_framePeriodMs = 1000.0 / 60;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace kv20
