#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRandomGenerator>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace kv20 {

// The home page's animated background: 600 drifting particles that the pointer attracts and that
// twinkle when it rests, over three slowly turning rings, with trails from a translucent veil.
// Frames are drawn into an off-screen buffer, paced by the screen's refresh rate and only while the
// widget can be seen; each frame repaints only the tiles of the window that it changed.
class ParticleField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kParticles = 600;
    static constexpr int kRings = 3;
    static constexpr qint64 kRestBeforeTwinkleMs = 5000;
    static constexpr int kTile = 8; // logical pixels

    struct Particle {
        float x, y, size, vx, vy, hue, opacity;
        bool twinkles;
        float twinkleSpeed;
        bool sine;
    };
    struct Ring {
        float radius, rotation, speed, hue;
    };

    explicit ParticleField(QWidget *parent = nullptr);

    // The field for a size and pixel ratio: fresh particles and rings, the buffer cleared.
    void create(QSize size, qreal devicePixelRatio);
    // One frame: veil, rings, update, particles, at wall-clock time nowMs.
    void renderFrame(qint64 nowMs);
    // One frame, and a repaint of the parts of the widget that it changed.
    void advance(qint64 nowMs);
    // The parts of the widget (logical pixels) that the last frame changed.
    const QRegion &changedRegion() const { return m_changed; }
    // Frames come only from advance(), not from the frame loop (for tests that set the time).
    void setManualFrames(bool manual);
    void setPointer(QPointF position, qint64 nowMs);

    const QImage &buffer() const { return m_buffer; }
    const QList<Particle> &particles() const { return m_particles; }
    const QList<Ring> &rings() const { return m_rings; }
    bool twinkleActive() const { return m_twinkleActive; }
    bool isAnimating() const { return m_running; }
    int framesDrawn() const { return m_frames; }
    void setSeed(quint32 seed) { m_random.seed(seed); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateRunning();
    void scheduleFrame();
    void tick();
    const QImage &sprite(float hue, float size);
    const QImage &ringImage(int index);
    void drawRing(int index);
    void applyVeil();
    // Notes that a frame drew into these device pixels.
    void markDrawn(const QRect &devicePixels);
    // The tiles that the frame just drawn changed, as logical pixels.
    QRegion changedTiles() const;
    float random() { return float(m_random.generateDouble()); }

    QImage m_buffer;
    QList<Particle> m_particles;
    QList<Ring> m_rings;
    QList<QImage> m_ringImages;
    QHash<int, QImage> m_sprites;
    // Per tile of the buffer, the last frame that drew into it (see applyVeil). Tiles are squares of
    // kTile logical pixels; their edges in the buffer are the logical ones times the ratio, rounded.
    std::vector<int> m_tileDrawn;
    std::vector<int> m_columnEdge; // device x where each tile column starts, and the width at the end
    std::vector<int> m_rowEdge;
    std::vector<int> m_columnOf; // the tile column of each device x
    std::vector<int> m_rowOf;
    int m_tilesX = 0;
    int m_tilesY = 0;
    QRegion m_changed;
    bool m_repaintAll = false; // the buffer was cleared: the next frame repaints the whole widget
    QSize m_size;
    qreal m_ratio = 1.0;
    QPointF m_pointer{0, 0};
    QPoint m_lastGlobalPointer;
    qint64 m_lastPointerMove = 0;
    bool m_twinkleActive = false;
    bool m_created = false;
    bool m_painted = false;
    int m_frames = 0;
    int m_shownFrame = -1;
    int m_framesShown = 0;
    bool m_running = false;
    bool m_manualFrames = false;
    // Frame times on m_clock: the next frame is due at m_nextFrameMs, every 1000 / refresh rate ms.
    double m_nextFrameMs = 0;
    double m_framePeriodMs = 1000.0 / 60;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QRandomGenerator m_random{QRandomGenerator::securelySeeded()};
};

} // namespace kv20
