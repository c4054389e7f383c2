#pragma once

#include "ui/home/ParticleSimulation.h"
#include "ui/home/SlotPool.h"

#include <QImage>
#include <QPainter>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <array>
#include <memory>
#include <vector>

namespace kv20 {

// Draws the particle field's frames into an off-screen buffer: the veil, the rings and a sprite per
// particle, pixel for pixel as Qt's raster engine would draw them. A pixel that the last frame left
// as it was, and over which this frame draws exactly what the last one drew, cannot change. So a
// frame works only where something it draws differs from the last frame (a particle that twinkles
// or moves, a ring's turning edge) or where the last frame changed pixels: in each tile, the rows
// that hold those pixels are veiled and drawn into, and the rest of the field is left alone. The
// boxes of the pixels a frame changed are what the window needs to repaint.
//
// Most of the field is its background colour, which the veil leaves as it is: a tile holds pixels
// of its own only while something drawn shows in it, and gives them back once the veil has faded
// it all the way. (At ratio 2 a whole buffer would be 20 MB; the drawn tiles are about a third.)
// The veil leaves the faintest trace of a trail, a few levels from the background, for good; a
// tile that has rested a second keeps such pixels as a byte each, indexes into a palette of them,
// until something is drawn over it again.
class ParticleCompositor {
public:
    static constexpr int kTile = 8; // logical pixels

    // Tiles for a field of this size and pixel ratio, all at rest; the buffer is made anew, cleared,
    // by the next frame.
    void create(QSize size, qreal devicePixelRatio);
    // One frame of the simulation at wall-clock time nowMs: veil, rings, particles.
    void render(const ParticleSimulation &simulation, qint64 nowMs);
    // What the frame just drawn changed, as logical pixels: in each tile row, one band over the
    // rows of its changed boxes, with runs of them across.
    QRegion changedTiles() const;
    // Whether tiles that cannot change are left alone (the default); without, every frame veils
    // and draws the whole field, as the algorithm is written.
    void setSkipRestingTiles(bool skip) { m_skipResting = skip; }
    // The share of the field's tiles that the last frame veiled and drew into (some of).
    double workedShare() const;

    // What the frames drew (device pixels), put together from the tiles; null until the first frame
    // after create().
    QImage buffer() const;
    bool hasFrame() const { return m_started; }
    // Copies the field's device pixels in `area` into a 32-bit image's rows (bits, stride), with the
    // field's top left at `origin` of the image.
    void copyInto(uchar *bits, qsizetype stride, const QRect &area, QPoint origin) const;
    // How many tiles hold pixels of their own; every other tile is the background colour. Of them,
    // how many keep their pixels as palette indexes; and the memory all of them take from the system.
    int heldTiles() const { return m_heldTiles; }
    int indexedTiles() const { return m_indexedTiles; }
    size_t storedBytes() const { return m_slots.slabBytes() + m_indexSlots.slabBytes(); }
    QSize tileCount() const { return QSize(m_tilesX, m_tilesY); }
    qreal devicePixelRatio() const { return m_ratio; }
    int framesDrawn() const { return m_frames; }

private:
    using Ring = ParticleSimulation::Ring;
    // What one particle of a frame draws: a sprite at whole device pixels with a constant alpha, or
    // (where the raster engine would scale it) through a painter.
    struct SpriteDraw {
        int sprite;          // key in m_sprites
        const uchar *pixels; // the sprite's
        qsizetype stride;
        QRect device; // where the sprite's pixels go
        int opacity;  // the painter's 0..256
        bool throughPainter;
        QPointF position; // logical top left, for throughPainter
        float alpha;
        int layerTop; // for throughPainter inside the buffer: the first row of its place in m_layers
    };
    // The geometry of a ring's chord in device pixels for this frame.
    struct Chord {
        double mx, my, nx, ny;
    };
    // A box of a tile's pixels, in device pixels from the tile's top left; empty where x0 == x1.
    struct Box {
        quint16 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool isEmpty() const { return x0 >= x1; }
    };
    struct ChangedTile {
        int tile;
        Box box;
    };
    // What a particle drew in the last frame, to tell whether this frame draws it alike.
    struct DrawnSprite {
        int sprite = -1; // none: it drew nothing
        QRect device;
        int opacity = 0;
        bool throughPainter = false;
        bool operator==(const DrawnSprite &) const = default;
    };
    // What a ring drew in the last frame.
    struct DrawnRing {
        bool drawn = false;
        float radius = 0, hue = 0, rotation = 0;
        Chord chord{};
    };

    int spriteKey(float hue, float size) const;
    // A sprite's image, and where its pixels are (null until it is made).
    struct Sprite {
        QImage image;
        const uchar *pixels = nullptr;
        qsizetype stride = 0;
        int size = 0;
    };
    const Sprite &sprite(int key);
    const QImage &ringImage(int index, const Ring &ring);
    QRect ringSquare(const Ring &ring) const;
    Chord chord(const Ring &ring) const;
    // Each draws its part in one tile row.
    void drawRing(int index, const Ring &ring, const Chord &chord, int tileRow);
    void drawSprite(const SpriteDraw &draw, int tileRow);
    void planFrame(const ParticleSimulation &simulation, qint64 nowMs);
    // The pixels of a device rectangle may change this frame: their rows join their tiles' boxes
    // (rows y0 to y1 of a tile, from its top).
    void mark(const QRect &devicePixels);
    void markRows(size_t tile, int y0, int y1);
    // The pixels of a ring's square that a turn of its chord's line may change: those the line
    // covers in part, before the turn or after it.
    void markChordLine(const QRect &square, const Chord &chord);
    void markRings(const ParticleSimulation &simulation);
    // Counts the frames each tile has rested, and indexes the pixels of those that have rested long
    // enough.
    void noteResting();
    // The veil over a tile row's working tiles; and afterwards, which of them the frame changed.
    void veilRow(int tileRow);
    void noteRow(int tileRow);
    // Each working tile in a tile row between columns first and last (inclusive), with its box in
    // device pixels: fn(tile column, x0, x1, y0, y1).
    template <typename Fn> void forWorkingTiles(int tileRow, int first, int last, Fn fn) const;
    // A tile's pixels made in a free slot, all background; and a tile's device row y as a pointer
    // that device x indexes (its pixels made if it held none).
    quint32 *makePixels(size_t tile);
    quint32 *rowPointer(int tileColumn, int tileRow, int y);
    bool isBackground(const quint32 *pixels) const;
    void release(size_t tile);
    // A resting tile's pixels as palette indexes, where each is in the palette or can join it; and
    // back as pixels, for a tile that works.
    void index(size_t tile);
    quint32 *unindex(size_t tile);
    int paletteEntry(quint32 pixel);
    // Moves tiles' slots out of the last slabs where the slots in use are spread thin, so that those
    // slabs go back to the system.
    void gatherSlots();
    // Draws the rows (device pixels) of a sprite that the raster engine would scale or clip, from
    // what a painter draws of it.
    void paintSprite(const SpriteDraw &draw, const QRect &rows);

    bool m_started = false; // a frame was drawn since create()
    QRect m_deviceRect;
    quint32 m_background = 0;
    std::vector<quint32> m_backgroundRow; // a slot's row of it
    // Per tile, its pixels (a slot of m_slotWidth × m_slotHeight, row after row, the rest of it
    // beyond a smaller tile's edge in the background colour), or none where it is all background;
    // and whether the frame being drawn made them.
    std::vector<quint32 *> m_pixels;
    std::vector<quint8> m_fresh;
    // Per tile, its pixels as palette indexes instead (a slot of bytes, as m_pixels), or none.
    std::vector<quint8 *> m_indexes;
    // Per tile, for how many frames in a row it has rested, up to 255.
    std::vector<quint8> m_rested;
    // The palette: colours within 8 levels of the background in each channel, and each such colour's
    // entry plus one (0 where it has none), by its three differences from the background.
    std::array<quint32, 255> m_palette{};
    int m_paletteSize = 0;
    std::vector<quint8> m_paletteOf;
    int m_indexedTiles = 0;
    // Where copyInto() takes a tile row's pixels from: a tile's pixels, its indexes, or neither for
    // a run of background.
    struct Piece {
        const quint32 *from;
        const quint8 *indexes;
        int x0, x1;
    };
    mutable std::vector<Piece> m_pieces;
    mutable std::vector<QRect> m_rects; // changedTiles()'s, kept for the next frame's

    int m_heldTiles = 0;
    int m_slotWidth = 0;
    int m_slotHeight = 0;
    size_t m_slotPixels = 0;
    SlotPool m_slots;      // of pixels
    SlotPool m_indexSlots; // of indexes
    QList<QImage> m_ringImages;
    std::vector<Sprite> m_sprites; // by key, made as they are first drawn
    // Per tile of the buffer (squares of kTile logical pixels; their edges in the buffer are the
    // logical ones times the ratio, rounded): the box of its pixels that this frame may change, its
    // whole width, and whether it has one (works: is veiled and drawn into there); and the tiles
    // that have.
    std::vector<Box> m_box;
    std::vector<quint8> m_working;
    std::vector<int> m_workList;
    // The tiles whose pixels the last frame drawn changed, in order, each with the box of them.
    std::vector<ChangedTile> m_changed;
    // What the last frame drew: per particle, and per ring.
    std::vector<DrawnSprite> m_drawnSprites;
    std::vector<DrawnRing> m_drawnRings;
    std::unique_ptr<quint32[]> m_kept; // a tile row's held working boxes' pixels before the frame
    std::vector<SpriteDraw> m_draws;
    // The draws over each tile row, in their order: m_rowDraws from m_rowDrawStart[row] on.
    std::vector<int> m_rowDraws;
    std::vector<int> m_rowDrawStart;
    std::vector<int> m_rowDrawNext;
    // What the draws through the painter draw, each when a working tile first needs it: those
    // inside the buffer one under the other in one image, on which the painter stays open for the
    // frame; those that the buffer's edge cuts on an image each, whose edges cut them as the
    // buffer's do.
    QImage m_layers;
    std::unique_ptr<QPainter> m_layerPainter;
    std::vector<quint8> m_layerDrawn; // per draw
    std::vector<QImage> m_edgeLayers; // per draw
    std::vector<Chord> m_chords;
    // A working tile's box in device pixels, where a ring draws.
    struct TilePart {
        int column, x0, x1, y0, y1;
    };
    std::vector<TilePart> m_ringParts;
    bool m_skipResting = true;
    int m_workingTiles = 0;
    std::vector<int> m_columnEdge; // device x where each tile column starts, and the width at the end
    std::vector<int> m_rowEdge;
    std::vector<int> m_columnOf; // the tile column of each device x
    std::vector<int> m_rowOf;
    // Per device coordinate (up to the width or height, inclusive), the logical one rounded down and
    // rounded up.
    std::vector<int> m_logicalDownX, m_logicalUpX, m_logicalDownY, m_logicalUpY;
    int m_tilesX = 0;
    int m_tilesY = 0;
    QSize m_size;
    qreal m_ratio = 1.0;
    int m_frames = 0;
};

} // namespace kv20
