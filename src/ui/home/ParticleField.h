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
// widget can be seen. The buffer is kept in tiles: a tile whose pixels the last frame left as they
// were, and over which this frame draws exactly what the last one drew, cannot change, so it is
// neither veiled nor drawn into; and each frame repaints only the tiles whose pixels it changed.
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
    void setSkipRestingTiles(bool skip) { m_skipResting = skip; }
    // The share of the field's tiles that the last frame veiled and drew into.
    double workedShare() const;
    void setPointer(QPointF position, qint64 nowMs);

    // What the frames drew (device pixels); empty until the first frame after create().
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
    void countShownFrame();
    void scheduleFrame();
    void tick();
    // What one particle of a frame draws: a sprite at whole device pixels with a constant alpha, or
    // (where the raster engine would scale it) through a painter.
    struct SpriteDraw {
        int sprite;   // key in m_sprites
        QRect device; // where the sprite's pixels go
        int opacity;  // the painter's 0..256
        bool throughPainter;
        QPointF position; // logical top left, for throughPainter
        float alpha;
    };
    // The geometry of a ring's chord in device pixels for this frame.
    struct Chord {
        double mx, my, nx, ny;
    };

    int spriteKey(float hue, float size) const;
    const QImage &sprite(int key);
    const QImage &ringImage(int index);
    Chord chord(int index) const;
    void drawRing(int index, const Chord &chord);
    void drawSprite(const SpriteDraw &draw);
    void planFrame(qint64 nowMs);
    // Adds one drawing step with this fingerprint to every tile of the device rectangle.
    void sign(const QRect &devicePixels, quint64 fingerprint);
    void signRing(int index, const Chord &chord);
    void findRestingTiles();
    void veilAndKeep();
    void noteChanges();
    // The runs of working tiles in a tile row between columns first and last (inclusive), as
    // device x ranges.
    template <typename Fn> void forWorkingRuns(int tileRow, int first, int last, Fn fn) const;
    // The tiles that the frame just drawn changed, as logical pixels.
    QRegion changedTiles() const;
    float random() { return float(m_random.generateDouble()); }

    QImage m_buffer;
    QList<Particle> m_particles;
    QList<Ring> m_rings;
    QList<QImage> m_ringImages;
    QHash<int, QImage> m_sprites;
    // Per tile of the buffer (squares of kTile logical pixels; their edges in the buffer are the
    // logical ones times the ratio, rounded): a fingerprint of what this frame and the last one
    // draw over it, whether the last frame changed its pixels, whether this frame works on it
    // (veils and draws into it) and whether it changed its pixels.
    std::vector<quint64> m_print;
    std::vector<quint64> m_lastPrint;
    std::vector<quint8> m_lastChanged;
    std::vector<quint8> m_working;
    std::vector<quint8> m_changedNow;
    std::vector<quint32> m_kept; // the working tiles' pixels before the frame, tile after tile
    std::vector<SpriteDraw> m_draws;
    std::vector<Chord> m_chords;
    bool m_skipResting = true;
    int m_workingTiles = 0;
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
