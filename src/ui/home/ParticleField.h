#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace kv20 {

// The home page's animated background: 600 drifting particles that the pointer attracts and that
// twinkle when it rests, over three slowly turning rings, with trails from a translucent veil.
// Frames are drawn into an off-screen buffer and only while the widget is visible.
class ParticleField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kParticles = 600;
    static constexpr int kRings = 3;
    static constexpr qint64 kRestBeforeTwinkleMs = 5000;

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
    void setPointer(QPointF position, qint64 nowMs);

    const QImage &buffer() const { return m_buffer; }
    const QList<Particle> &particles() const { return m_particles; }
    const QList<Ring> &rings() const { return m_rings; }
    bool twinkleActive() const { return m_twinkleActive; }
    bool isAnimating() const { return m_timer.isActive(); }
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
    void tick();
    const QImage &sprite(float hue, float size);
    const QImage &ringImage(int index);
    void drawRing(int index);
    void applyVeil();
    // Notes that a frame drew into these device pixels.
    void markDrawn(const QRect &devicePixels);
    float random() { return float(m_random.generateDouble()); }

    QImage m_buffer;
    QList<Particle> m_particles;
    QList<Ring> m_rings;
    QList<QImage> m_ringImages;
    QHash<int, QImage> m_sprites;
    // Per tile of the buffer, the last frame that drew into it (see applyVeil).
    std::vector<int> m_tileDrawn;
    int m_tilesX = 0;
    int m_tilesY = 0;
    QSize m_size;
    qreal m_ratio = 1.0;
    QPointF m_pointer{0, 0};
    QPoint m_lastGlobalPointer;
    qint64 m_lastPointerMove = 0;
    bool m_twinkleActive = false;
    bool m_created = false;
    bool m_painted = false;
    int m_frames = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QRandomGenerator m_random{QRandomGenerator::securelySeeded()};
};

} // namespace kv20
