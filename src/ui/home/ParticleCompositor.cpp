#include "ui/home/ParticleCompositor.h"

#include "ui/common/PixelBlend.h"
#include "ui/common/Theme.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace kv20 {

namespace {
using pixels::byteMul;
using pixels::over;
using pixels::overLine;
using pixels::overLineAlpha;
using pixels::veilLine;

// A run of changed boxes across a tile row goes on over a gap of so many logical pixels: every
// rectangle is one more request for the window system, which costs more than a few more pixels.
constexpr int kGapLogical = 16;
constexpr int kHueBuckets = 120; // 3 degrees: finer steps cannot be told apart in these pale tints
constexpr int kSizeSteps = 4;    // sprite sizes to a logical pixel
constexpr int kSizeBuckets = int(look.sizeRange * kSizeSteps);
// The ring's shape is its disc cut by the chord, on the side of the centre.
static_assert(look.ringArc > M_PI && look.ringArc < 2 * M_PI);
// A frame draws nothing of a particle whose alpha the painter's 0..256 opacity turns into none.
constexpr float kInvisibleAlpha = 0.004f;
// A tile that has rested so many frames keeps its pixels as palette indexes where it can: not
// sooner, so that a tile resting a moment between two draws is not indexed and made pixels again.
constexpr quint8 kRestBeforeIndexing = 60;
// Where a ring's edge pixels begin and end, as a distance from its chord's line: a pixel centre
// further inside is drawn whole, one further outside not at all, whatever the line's exact place.
// The margin is against rounding in drawRing's edge.
constexpr double kChordEdge = 0.5 + 0.02;

// A row of n pixels copied, and filled with one colour: four at a time, the last four overlapping
// the ones before where n is not a multiple of four (the rows here are a tile wide, a few dozen
// bytes, where a call of memcpy costs as much as the copy).
inline void copyRow(quint32 *out, const quint32 *from, int n) {
#if defined(__SSE2__)
    if (n >= 4) {
        int x = 0;
        for (; x + 4 <= n; x += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x)));
        if (x < n)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + n - 4),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + n - 4)));
        return;
    }
#endif
    for (int x = 0; x < n; ++x)
        out[x] = from[x];
}

inline void fillRow(quint32 *out, int n, quint32 colour) {
#if defined(__SSE2__)
    if (n >= 4) {
        const __m128i four = _mm_set1_epi32(int(colour));
        int x = 0;
        for (; x + 4 <= n; x += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), four);
        if (x < n)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + n - 4), four);
        return;
    }
#endif
    std::fill_n(out, n, colour);
}

// A row of n palette indexes as their pixels: eight indexes read at a time.
inline void paletteRow(quint32 *out, const quint8 *from, int n, const quint32 *palette) {
    int x = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; x + 8 <= n; x += 8) {
            quint64 eight; // the first index in the lowest byte
            std::memcpy(&eight, from + x, sizeof eight);
            for (int i = 0; i < 8; ++i, eight >>= 8)
                out[x + i] = palette[eight & 0xff];
        }
    for (; x < n; ++x)
        out[x] = palette[from[x]];
}

QColor hsla(float hue, float saturation, float lightness, float alpha) {
    QColor c = QColor::fromHslF(std::fmod(hue, 360.f) / 360.f, saturation, lightness);
    c.setAlphaF(alpha);
    return c;
}

// The veil, premultiplied as the raster engine blends it: read back from a fill over black.
QRgb veilColour() {
    static const QRgb colour = [] {
        QImage black(1, 1, QImage::Format_RGB32);
        black.fill(Qt::black);
        const QColor veil = theme::withAlpha(theme::fieldTop, look.veilAlpha);
        QPainter(&black).fillRect(black.rect(), veil);
        return (black.pixel(0, 0) & 0xffffff) | (quint32(veil.alpha()) << 24);
    }();
    return colour;
}

} // namespace

template <typename Fn> void ParticleCompositor::forWorkingTiles(int tileRow, int first, int last, Fn fn) const {
    const size_t rowStart = size_t(tileRow) * m_tilesX;
    const quint8 *row = &m_working[rowStart];
    const int top = m_rowEdge[size_t(tileRow)];
    for (int tx = first; tx <= last; ++tx)
        if (row[tx]) {
            const Box &box = m_box[rowStart + size_t(tx)];
            const int left = m_columnEdge[size_t(tx)];
            fn(tx, left + box.x0, left + box.x1, top + box.y0, top + box.y1);
        }
}

quint32 *ParticleCompositor::makePixels(size_t tile) {
    auto *pixels = static_cast<quint32 *>(m_slots.take());
    m_pixels[tile] = pixels;
    std::fill_n(pixels, m_slotPixels, m_background);
    m_fresh[tile] = 1;
    ++m_heldTiles;
    return pixels;
}

void ParticleCompositor::release(size_t tile) {
    m_slots.give(m_pixels[tile]);
    m_pixels[tile] = nullptr;
    --m_heldTiles;
}

int ParticleCompositor::paletteEntry(quint32 pixel) {
    const int r = qRed(pixel) - qRed(m_background) + 8, g = qGreen(pixel) - qGreen(m_background) + 8,
              b = qBlue(pixel) - qBlue(m_background) + 8;
    if (qAlpha(pixel) != 255 || ((r | g | b) & ~15))
        return -1;
    quint8 &entry = m_paletteOf[size_t(r << 8 | g << 4 | b)];
    if (!entry) {
        if (m_paletteSize == int(m_palette.size()))
            return -1;
        m_palette[size_t(m_paletteSize++)] = pixel;
        entry = quint8(m_paletteSize);
    }
    return entry - 1;
}

void ParticleCompositor::index(size_t tile) {
    const quint32 *pixels = m_pixels[tile];
    auto *indexes = static_cast<quint8 *>(m_indexSlots.take());
    // Neighbouring pixels are mostly the same colour, the background's above all.
    quint32 last = m_background;
    int entry = paletteEntry(last);
    for (size_t i = 0; i < m_slotPixels; ++i) {
        if (pixels[i] != last) {
            last = pixels[i];
            entry = paletteEntry(last);
        }
        if (entry < 0) { // brighter than a trace: kept as pixels
            m_indexSlots.give(indexes);
            return;
        }
        indexes[i] = quint8(entry);
    }
    m_slots.give(m_pixels[tile]);
    m_pixels[tile] = nullptr;
    m_indexes[tile] = indexes;
    ++m_indexedTiles;
}

namespace {
// Each slot of `slots` at or after `from` moved into a slot that take() gives.
template <typename T> void moveSlots(std::vector<T *> &tiles, SlotPool &pool, size_t bytes) {
    const uchar *from = pool.spreadFrom();
    if (!from)
        return;
    for (T *&slot : tiles)
        if (slot && std::greater_equal<const uchar *>()(reinterpret_cast<const uchar *>(slot), from)) {
            T *to = static_cast<T *>(pool.take());
            std::memcpy(to, slot, bytes);
            pool.give(slot);
            slot = to;
        }
}
} // namespace

void ParticleCompositor::gatherSlots() {
    // Trails fade and tiles are indexed one here and one there, leaving free slots all over the slabs.
    moveSlots(m_pixels, m_slots, m_slotPixels * 4);
    moveSlots(m_indexes, m_indexSlots, m_slotPixels);
}

quint32 *ParticleCompositor::unindex(size_t tile) {
    const quint8 *indexes = m_indexes[tile];
    auto *pixels = static_cast<quint32 *>(m_slots.take());
    for (size_t i = 0; i < m_slotPixels; ++i)
        pixels[i] = m_palette[indexes[i]];
    m_indexSlots.give(m_indexes[tile]);
    m_indexes[tile] = nullptr;
    m_pixels[tile] = pixels;
    --m_indexedTiles;
    return pixels;
}

inline quint32 *ParticleCompositor::rowPointer(int tx, int ty, int y) {
    const size_t tile = size_t(ty) * m_tilesX + tx;
    quint32 *pixels = m_pixels[tile];
    if (!pixels)
        pixels = makePixels(tile);
    return pixels + size_t(y - m_rowEdge[size_t(ty)]) * m_slotWidth - m_columnEdge[size_t(tx)];
}

bool ParticleCompositor::isBackground(const quint32 *pixels) const {
    const quint32 background = m_background;
    return std::all_of(pixels, pixels + m_slotPixels, [background](quint32 p) { return p == background; });
}

void ParticleCompositor::create(QSize size, qreal ratio) {
    m_size = size;
    m_ratio = ratio > 0 ? ratio : 1.0;
    // Every tile starts as background, holding no pixels.
    m_started = false;
    const QSize device = size * m_ratio;
    m_deviceRect = QRect(QPoint(0, 0), device);
    m_background = theme::fieldTop.rgb(); // a colour the veil leaves as it is
    // Tile edges: logical multiples of kTile in device pixels, so that the tiles share out the buffer's
    // pixels and a tile's logical square covers all of its own.
    const auto edges = [this](int logical, int device, std::vector<int> &edge, std::vector<int> &of) {
        const int tiles = (logical + kTile - 1) / kTile;
        edge.assign(size_t(tiles) + 1, device);
        for (int i = 0; i < tiles; ++i)
            edge[size_t(i)] = std::min(device, int(std::lround(i * kTile * m_ratio)));
        of.assign(size_t(device), 0);
        for (int i = 0; i < tiles; ++i)
            std::fill(of.begin() + edge[size_t(i)], of.begin() + edge[size_t(i) + 1], i);
        return tiles;
    };
    m_tilesX = edges(size.width(), device.width(), m_columnEdge, m_columnOf);
    m_tilesY = edges(size.height(), device.height(), m_rowEdge, m_rowOf);
    // Each device coordinate's logical one, rounded down and up, for the repaint's rectangles.
    const auto logical = [this](int device, std::vector<int> &down, std::vector<int> &up) {
        down.resize(size_t(device) + 1);
        up.resize(size_t(device) + 1);
        for (int d = 0; d <= device; ++d) {
            down[size_t(d)] = int(std::floor(d / m_ratio + 1e-9));
            up[size_t(d)] = int(std::ceil(d / m_ratio - 1e-9));
        }
    };
    logical(device.width(), m_logicalDownX, m_logicalUpX);
    logical(device.height(), m_logicalDownY, m_logicalUpY);
    // The cleared buffer is at rest: nothing drawn over it, and the veil leaves its colour as it is.
    const size_t tiles = size_t(m_tilesX) * m_tilesY;
    m_box.assign(tiles, Box());
    m_working.assign(tiles, 0);
    m_workList.clear();
    m_changed.clear();
    m_drawnSprites.clear();
    m_drawnRings.clear();
    m_pixels.assign(tiles, nullptr);
    m_fresh.assign(tiles, 0);
    m_indexes.assign(tiles, nullptr);
    m_rested.assign(tiles, 0);
    m_heldTiles = 0;
    m_indexedTiles = 0;
    m_paletteSize = 0;
    m_paletteOf.assign(16 * 16 * 16, 0);
    const auto widest = [](const std::vector<int> &edge) {
        int most = 1;
        for (size_t i = 0; i + 1 < edge.size(); ++i)
            most = std::max(most, edge[i + 1] - edge[i]);
        return most;
    };
    m_slotWidth = widest(m_columnEdge);
    m_slotHeight = widest(m_rowEdge);
    m_slotPixels = size_t(m_slotWidth) * m_slotHeight;
    m_backgroundRow.assign(size_t(m_slotWidth), m_background);
    m_slots.reset(m_slotPixels * 4);
    // Room for a whole tile row; its pages are the process's only once a row needs them.
    m_kept = std::make_unique_for_overwrite<quint32[]>(size_t(m_tilesX) * m_slotPixels);
    m_indexSlots.reset(m_slotPixels);
    m_sprites.assign(size_t(kHueBuckets) * kSizeBuckets, Sprite());
    m_ringImages.clear();
}

int ParticleCompositor::spriteKey(float hue, float size) const {
    const int hueIndex = int(hue / 360.f * kHueBuckets) % kHueBuckets;
    const int sizeIndex = std::clamp(int((size - look.smallestSize) * float(kSizeSteps)), 0, kSizeBuckets - 1);
    return hueIndex * kSizeBuckets + sizeIndex;
}

const ParticleCompositor::Sprite &ParticleCompositor::sprite(int key) {
    // A soft disc: the tint at full strength in the centre, fading to nothing at its edge. The
    // particle's own alpha is applied when it is drawn, so one image serves every alpha.
    Sprite &made = m_sprites[size_t(key)];
    if (made.pixels)
        return made;
    const int hueIndex = key / kSizeBuckets, sizeIndex = key % kSizeBuckets;
    // The middle of the bucket's sizes.
    const float radius = look.smallestSize + sizeIndex / float(kSizeSteps) + 0.5f / kSizeSteps;
    const int pixels = int(std::ceil(2 * radius * m_ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // The radial gradient computed per pixel: the tint with alpha falling linearly from 1 at the
    // centre to 0 at the radius (premultiplied, as gradients interpolate), times the share of the
    // pixel inside the disc, which matters for the smallest discs.
    const QRgb tint = hsla((hueIndex + 0.5f) * 360.f / kHueBuckets, look.saturation, look.lightness, 1.f).rgb();
    const float centre = pixels / 2.f, pixelRadius = radius * float(m_ratio);
    for (int y = 0; y < pixels; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            const float d = std::hypot(x + 0.5f - centre, y + 0.5f - centre);
            const float coverage = std::clamp(pixelRadius - d + 0.5f, 0.f, 1.f);
            const int alpha = d >= pixelRadius ? 0 : int(std::lround((1.f - d / pixelRadius) * coverage * 255.f));
            line[x] = qPremultiply(qRgba(qRed(tint), qGreen(tint), qBlue(tint), alpha));
        }
    }
    image.setDevicePixelRatio(m_ratio);
    made.image = image;
    made.pixels = made.image.constBits();
    made.stride = made.image.bytesPerLine();
    made.size = made.image.width();
    return made;
}

const QImage &ParticleCompositor::ringImage(int index, const Ring &ring) {
    // The ring's gradient depends only on its radius and hue, not on its rotation: draw it once.
    while (m_ringImages.size() <= index)
        m_ringImages.append(QImage());
    QImage &image = m_ringImages[index];
    if (image.isNull()) {
        const int pixels = int(std::ceil(2 * ring.radius * m_ratio));
        image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        QRadialGradient gradient(QPointF(pixels / 2.0, pixels / 2.0), ring.radius * m_ratio);
        gradient.setColorAt(0, hsla(ring.hue, look.ringSaturation, look.ringLightness, look.ringAlpha));
        gradient.setColorAt(1, QColor(Qt::transparent));
        p.fillRect(image.rect(), gradient);
        p.end();
    }
    return image;
}

double ParticleCompositor::workedShare() const {
    return m_working.empty() ? 0.0 : double(m_workingTiles) / double(m_working.size());
}

void ParticleCompositor::markRows(size_t tile, int y0, int y1) {
    // In the tile's own device pixels. A frame works on whole rows of a tile, which lie one after
    // the other in its slot: veiled and compared in one go.
    Box &box = m_box[tile];
    if (box.isEmpty()) {
        const size_t tx = tile % size_t(m_tilesX);
        box = {0, quint16(y0), quint16(m_columnEdge[tx + 1] - m_columnEdge[tx]), quint16(y1)};
        m_working[tile] = 1;
        m_workList.push_back(int(tile));
        return;
    }
    box.y0 = quint16(std::min<int>(box.y0, y0));
    box.y1 = quint16(std::max<int>(box.y1, y1));
}

void ParticleCompositor::mark(const QRect &devicePixels) {
    const QRect r = devicePixels.intersected(m_deviceRect);
    if (r.isEmpty())
        return;
    const int left = m_columnOf[size_t(r.left())], right = m_columnOf[size_t(r.right())];
    for (int ty = m_rowOf[size_t(r.top())]; ty <= m_rowOf[size_t(r.bottom())]; ++ty) {
        const int top = m_rowEdge[size_t(ty)];
        const int y0 = std::max(r.top(), top) - top, y1 = std::min(r.bottom() + 1, m_rowEdge[size_t(ty) + 1]) - top;
        for (int tx = left; tx <= right; ++tx)
            markRows(size_t(ty) * m_tilesX + tx, y0, y1);
    }
}

QRect ParticleCompositor::ringSquare(const Ring &ring) const {
    const int size = int(std::ceil(2 * ring.radius * m_ratio));
    const double cx = m_size.width() * m_ratio / 2, cy = m_size.height() * m_ratio / 2;
    const double r = ring.radius * m_ratio;
    return QRect(int(std::lround(cx - r)), int(std::lround(cy - r)), size, size);
}

void ParticleCompositor::markChordLine(const QRect &square, const Chord &c) {
    // The pixel centres within kChordEdge of the line form a slab; in each tile row its extent
    // across is found at the row's first and last pixel centres, and in each tile of it, its extent
    // down at the tile's first and last pixel columns.
    const QRect area = square.intersected(m_deviceRect);
    if (area.isEmpty())
        return;
    constexpr double kFlat = 1e-9;
    // The centres along one axis whose distance from the line is within the slab, where the other
    // coordinate runs from `from` to `to`: [low, high].
    const auto across = [](double m, double n, double mOther, double nOther, double from, double to, double &low,
                           double &high) {
        constexpr double kFar = 1e7;
        low = kFar;
        high = -kFar;
        for (const double other : {from, to})
            for (const double d : {-kChordEdge, kChordEdge}) {
                const double at = std::clamp(m + (d - (other - mOther) * nOther) / n, -kFar, kFar);
                low = std::min(low, at);
                high = std::max(high, at);
            }
    };
    for (int ty = m_rowOf[size_t(area.top())]; ty <= m_rowOf[size_t(area.bottom())]; ++ty) {
        const int top = std::max(area.top(), m_rowEdge[size_t(ty)]);
        const int bottom = std::min(area.bottom() + 1, m_rowEdge[size_t(ty) + 1]);
        int x0 = area.left(), x1 = area.right() + 1;
        if (std::abs(c.nx) > kFlat) {
            double low, high;
            across(c.mx, c.nx, c.my, c.ny, top + 0.5, bottom - 0.5, low, high);
            // Pixel x has its centre at x + 0.5.
            x0 = std::max(x0, int(std::floor(low - 0.5)));
            x1 = std::min(x1, int(std::ceil(high - 0.5)) + 1);
        }
        if (x0 >= x1)
            continue;
        for (int tx = m_columnOf[size_t(x0)]; tx <= m_columnOf[size_t(x1 - 1)]; ++tx) {
            const int left = std::max(x0, m_columnEdge[size_t(tx)]);
            const int right = std::min(x1, m_columnEdge[size_t(tx) + 1]);
            int y0 = top, y1 = bottom;
            if (std::abs(c.ny) > kFlat) {
                double low, high;
                across(c.my, c.ny, c.mx, c.nx, left + 0.5, right - 0.5, low, high);
                y0 = std::max(y0, int(std::floor(low - 0.5)));
                y1 = std::min(y1, int(std::ceil(high - 0.5)) + 1);
            }
            if (y0 < y1)
                markRows(size_t(ty) * m_tilesX + tx, y0 - m_rowEdge[size_t(ty)], y1 - m_rowEdge[size_t(ty)]);
        }
    }
}

void ParticleCompositor::markRings(const ParticleSimulation &simulation) {
    // A ring draws its disc cut by the chord's line. Over the pixels that the line misses, a turn
    // changes nothing; a turn so large that the line could pass a pixel over whole, or a ring that
    // is new, may change all of its square.
    const QList<Ring> &rings = simulation.rings();
    m_drawnRings.resize(size_t(rings.size()));
    for (int i = 0; i < rings.size(); ++i) {
        const Ring &ring = rings[i];
        DrawnRing &drawn = m_drawnRings[size_t(i)];
        const Chord &now = m_chords[size_t(i)];
        const QRect square = ringSquare(ring);
        if (!drawn.drawn || drawn.radius != ring.radius || drawn.hue != ring.hue) {
            mark(square);
        } else if (drawn.rotation != ring.rotation) {
            const double shift =
                std::sqrt(2.0) * ring.radius * m_ratio * std::abs(double(ring.rotation) - drawn.rotation);
            if (shift >= 0.9) {
                mark(square);
            } else {
                markChordLine(square, drawn.chord);
                markChordLine(square, now);
            }
        }
        drawn = {true, ring.radius, ring.hue, ring.rotation, now};
    }
}

ParticleCompositor::Chord ParticleCompositor::chord(const Ring &ring) const {
    const double cx = m_size.width() * m_ratio / 2, cy = m_size.height() * m_ratio / 2;
    const double r = ring.radius * m_ratio;
    const double a0 = ring.rotation, a1 = ring.rotation + look.ringArc;
    const double mx = cx + r * (std::cos(a0) + std::cos(a1)) / 2, my = cy + r * (std::sin(a0) + std::sin(a1)) / 2;
    // Unit normal of the chord, towards the centre.
    const double length = std::hypot(cx - mx, cy - my);
    return {mx, my, (cx - mx) / length, (cy - my) / length};
}

void ParticleCompositor::planFrame(const ParticleSimulation &simulation, qint64 nowMs) {
    // Everything this frame draws, and the boxes of pixels it may change, before anything is drawn:
    // where the last frame changed pixels, the veil may change them again.
    for (const int tile : m_workList) {
        m_box[size_t(tile)] = Box();
        m_working[size_t(tile)] = 0;
    }
    m_workList.clear();
    for (const ChangedTile &changed : m_changed)
        markRows(size_t(changed.tile), changed.box.y0, changed.box.y1);
    m_chords.clear();
    for (const Ring &ring : simulation.rings())
        m_chords.push_back(chord(ring));
    markRings(simulation);

    // Each sprite goes where the raster engine puts an image drawn at the particle's position:
    // at ratio 1 the position rounded; at other ratios the scaled rectangle with its left and top
    // rounded and its size rounded again, which is the image's own size unless rounding makes it
    // a pixel more or less. There the engine would scale it, and the painter draws it; so it does
    // where a rounding is too close to call and where the sprite crosses the buffer's edge. With the painter's 0..256
    // opacity, truncated, the blend is then the engine's, pixel for pixel.
    m_draws.clear();
    const double t = double(nowMs);
    const QList<ParticleSimulation::Particle> &particles = simulation.particles();
    m_drawnSprites.resize(size_t(particles.size()));
    // A particle that draws otherwise than in the last frame may change the pixels under it, where
    // it was and where it is; so may one drawn through the painter, which is not kept to the boxes.
    const auto drew = [this](size_t particle, const DrawnSprite &now) {
        DrawnSprite &was = m_drawnSprites[particle];
        if (now == was && !now.throughPainter)
            return;
        if (was.sprite >= 0)
            mark(was.device);
        if (now.sprite >= 0)
            mark(now.device);
        was = now;
    };
    for (qsizetype particle = 0; particle < particles.size(); ++particle) {
        const ParticleSimulation::Particle &p = particles[particle];
        const float alpha = simulation.alpha(p, t);
        if (alpha <= kInvisibleAlpha) {
            drew(size_t(particle), DrawnSprite());
            continue;
        }
        SpriteDraw draw;
        draw.sprite = spriteKey(p.hue, p.size);
        const Sprite &image = sprite(draw.sprite);
        draw.pixels = image.pixels;
        draw.stride = image.stride;
        const qreal half = image.size / (2 * m_ratio);
        draw.position = QPointF(p.x - half, p.y - half);
        draw.alpha = alpha;
        draw.opacity = int(qreal(alpha) * 256); // as the painter turns its opacity into 0..256
        const int size = image.size;
        draw.throughPainter = false;
        if (m_ratio == 1.0) {
            draw.device = QRect(qRound(draw.position.x()), qRound(draw.position.y()), size, size);
        } else {
            // Half a pixel from a rounding the engine's own arithmetic may go either way.
            bool unsure = false;
            const auto place = [this, size, &unsure](qreal logical, int &start) {
                const qreal from = logical * m_ratio, length = size / m_ratio * m_ratio;
                start = qRound(from);
                unsure = unsure || std::abs(from - std::floor(from) - 0.5) < 0.01;
                return qRound(length - (qreal(start) - from));
            };
            int left = 0, top = 0;
            const int width = place(draw.position.x(), left), height = place(draw.position.y(), top);
            draw.device = QRect(left, top, size, size);
            draw.throughPainter = unsure || width != size || height != size;
        }
        // Where the buffer's edge cuts a sprite the engine's clipping is left to the engine.
        if (!m_deviceRect.contains(draw.device))
            draw.throughPainter = true;
        if (draw.throughPainter)
            draw.device = draw.device.adjusted(-1, -1, 1, 1);
        m_draws.push_back(draw);
        drew(size_t(particle), DrawnSprite{draw.sprite, draw.device, draw.opacity, draw.throughPainter});
    }
    if (!m_skipResting)
        mark(m_deviceRect);
    // Each draw through the painter has a place of its own in the layers' image, a row apart.
    int layersWidth = 0, layersHeight = 0;
    bool cut = false;
    for (SpriteDraw &draw : m_draws) {
        draw.layerTop = -1;
        if (!draw.throughPainter)
            continue;
        if (!m_deviceRect.contains(draw.device)) {
            cut = true;
            continue;
        }
        draw.layerTop = layersHeight;
        layersHeight += draw.device.height() + 1;
        layersWidth = std::max(layersWidth, draw.device.width());
    }
    if (layersWidth > m_layers.width() || layersHeight > m_layers.height()) {
        // Made a little larger than needed, so that it seldom grows.
        m_layerPainter.reset();
        m_layers = QImage(std::max(layersWidth, m_layers.width()) + 8, layersHeight * 3 / 2 + 16,
                          QImage::Format_ARGB32_Premultiplied);
    }
    m_layerDrawn.assign(m_draws.size(), 0);
    m_edgeLayers.clear();
    if (cut)
        m_edgeLayers.resize(m_draws.size());
    // The draws over each tile row, in their order.
    m_rowDrawStart.assign(size_t(m_tilesY) + 1, 0);
    const auto rows = [this](const SpriteDraw &draw) {
        const QRect r = draw.device.intersected(m_deviceRect);
        return r.isEmpty() ? std::pair(1, 0) : std::pair(m_rowOf[size_t(r.top())], m_rowOf[size_t(r.bottom())]);
    };
    for (const SpriteDraw &draw : m_draws) {
        const auto [first, last] = rows(draw);
        for (int ty = first; ty <= last; ++ty)
            ++m_rowDrawStart[size_t(ty) + 1];
    }
    for (int ty = 0; ty < m_tilesY; ++ty)
        m_rowDrawStart[size_t(ty) + 1] += m_rowDrawStart[size_t(ty)];
    m_rowDraws.resize(size_t(m_rowDrawStart.back()));
    std::vector<int> &next = m_rowDrawNext;
    next.assign(m_rowDrawStart.begin(), m_rowDrawStart.end() - 1);
    for (int i = 0; i < int(m_draws.size()); ++i) {
        const auto [first, last] = rows(m_draws[size_t(i)]);
        for (int ty = first; ty <= last; ++ty)
            m_rowDraws[size_t(next[size_t(ty)]++)] = i;
    }
}

void ParticleCompositor::noteResting() {
    // Through locals: a store to a byte of m_rested could otherwise be any member to the compiler.
    const quint8 *working = m_working.data();
    quint8 *rested = m_rested.data();
    const size_t n = m_working.size();
    for (size_t i = 0; i < n; ++i)
        rested[i] = working[i] ? 0 : quint8(rested[i] + (rested[i] < 255));
    m_workingTiles = int(m_workList.size());
    // A tile that has just rested long enough keeps what the veil left of a trail as indexes.
    for (const quint8 *at = rested, *end = rested + n;
         (at = static_cast<const quint8 *>(std::memchr(at, kRestBeforeIndexing, size_t(end - at)))); ++at)
        if (m_pixels[size_t(at - rested)])
            index(size_t(at - rested));
}

void ParticleCompositor::veilRow(int ty) {
    // The held working tiles' boxes before the frame are kept, to tell afterwards whether the frame
    // changed them, and veiled: the raster engine's source-over of a solid colour. A tile of
    // background stays as it is under the veil, and so holds no pixels yet.
    const quint32 veil = veilColour();
    const quint32 keep = 255 - qAlpha(veil);
    quint32 *kept = m_kept.get();
    for (size_t i = size_t(ty) * m_tilesX, end = i + m_tilesX; i < end; ++i) {
        if (!m_working[i])
            continue;
        quint32 *pixels = m_pixels[i];
        if (!pixels && m_indexes[i])
            pixels = unindex(i);
        if (!pixels)
            continue;
        const Box box = m_box[i];
        const int count = (box.y1 - box.y0) * m_slotWidth;
        veilLine(pixels + size_t(box.y0) * m_slotWidth, kept, count, veil, keep);
        kept += count;
    }
}

void ParticleCompositor::noteRow(int ty) {
    // Against the kept pixels, in the order veilRow() kept them; a tile that the frame gave pixels
    // was all background before. The pixels that differ make the tile's changed box. A tile left
    // all background gives its pixels back.
    const quint32 *kept = m_kept.get();
    for (size_t i = size_t(ty) * m_tilesX, end = i + m_tilesX; i < end; ++i) {
        if (!m_working[i])
            continue;
        quint32 *pixels = m_pixels[i];
        if (!pixels)
            continue;
        const Box box = m_box[i];
        const int width = box.x1, count = (box.y1 - box.y0) * m_slotWidth;
        const bool fresh = m_fresh[i];
        m_fresh[i] = 0;
        const quint32 *before = kept;
        if (!fresh) {
            kept += count;
            if (std::memcmp(pixels + size_t(box.y0) * m_slotWidth, before, size_t(count) * 4) == 0)
                continue;
        }
        // A fresh tile's pixels differ from what was there where they are not background.
        if (fresh)
            before = m_backgroundRow.data();
        int x0 = width, x1 = 0, y0 = box.y1, y1 = box.y0;
        const quint32 *row = pixels + size_t(box.y0) * m_slotWidth;
        const int beforeStride = fresh ? 0 : m_slotWidth;
        if (m_slotWidth <= 64) {
            quint64 columns = 0;
            for (int y = box.y0; y < box.y1; ++y, row += m_slotWidth, before += beforeStride) {
                const quint64 differ = pixels::differing(row, before, m_slotWidth);
                if (!differ)
                    continue;
                columns |= differ;
                y0 = std::min(y0, y);
                y1 = y + 1;
            }
            if (columns) {
                x0 = std::countr_zero(columns);
                x1 = std::min(width, 64 - std::countl_zero(columns));
            }
        } else {
            for (int y = box.y0; y < box.y1; ++y, row += m_slotWidth, before += beforeStride)
                if (std::memcmp(row, before, size_t(m_slotWidth) * 4) != 0) {
                    x0 = 0;
                    x1 = width;
                    y0 = std::min(y0, y);
                    y1 = y + 1;
                }
        }
        // A fresh tile was background outside its box as well; another may be all background
        // now only if its box is.
        const auto boxIsBackground = [&] {
            const quint32 *line = pixels + size_t(box.y0) * m_slotWidth;
            for (int y = box.y0; y < box.y1; ++y, line += m_slotWidth)
                if (std::memcmp(line, m_backgroundRow.data(), size_t(m_slotWidth) * 4) != 0)
                    return false;
            return true;
        };
        if (fresh ? x0 >= x1 : x0 < x1 && boxIsBackground() && isBackground(pixels))
            release(i);
        if (x0 < x1)
            m_changed.push_back({int(i), Box{quint16(x0), quint16(y0), quint16(x1), quint16(y1)}});
    }
}

QImage ParticleCompositor::buffer() const {
    if (!m_started)
        return QImage();
    QImage image(m_deviceRect.size(), QImage::Format_RGB32);
    image.setDevicePixelRatio(m_ratio);
    copyInto(image.bits(), image.bytesPerLine(), m_deviceRect, QPoint(0, 0));
    return image;
}

void ParticleCompositor::copyInto(uchar *bits, qsizetype stride, const QRect &area, QPoint origin) const {
    const QRect r = area.intersected(m_deviceRect);
    if (r.isEmpty())
        return;
    const int firstColumn = m_columnOf[size_t(r.left())], lastColumn = m_columnOf[size_t(r.right())];
    for (int ty = m_rowOf[size_t(r.top())]; ty <= m_rowOf[size_t(r.bottom())]; ++ty) {
        // The row's pieces once for all its pixel rows: a held tile's part (its pixels indexed by
        // device x, at its first pixel row), or a run of background.
        std::vector<Piece> &pieces = m_pieces;
        pieces.clear();
        const quint32 *const *tiles = &m_pixels[size_t(ty) * m_tilesX];
        for (int tx = firstColumn; tx <= lastColumn; ++tx) {
            const int x0 = std::max(r.left(), m_columnEdge[size_t(tx)]);
            const int x1 = std::min(r.right() + 1, m_columnEdge[size_t(tx) + 1]);
            if (const quint32 *pixels = tiles[tx])
                pieces.push_back({pixels - m_columnEdge[size_t(tx)], nullptr, x0, x1});
            else if (const quint8 *indexes = m_indexes[size_t(ty) * m_tilesX + tx])
                pieces.push_back({nullptr, indexes - m_columnEdge[size_t(tx)], x0, x1});
            else if (!pieces.empty() && !pieces.back().from && !pieces.back().indexes)
                pieces.back().x1 = x1;
            else
                pieces.push_back({nullptr, nullptr, x0, x1});
        }
        // Piece after piece, each over all its pixel rows.
        const int y0 = std::max(r.top(), m_rowEdge[size_t(ty)]),
                  y1 = std::min(r.bottom() + 1, m_rowEdge[size_t(ty) + 1]);
        uchar *firstRow = bits + (y0 + origin.y()) * stride + origin.x() * 4;
        const size_t firstSlotRow = size_t(y0 - m_rowEdge[size_t(ty)]) * m_slotWidth;
        for (const Piece &piece : pieces) {
            uchar *row = firstRow;
            if (piece.indexes) {
                const quint8 *from = piece.indexes + firstSlotRow + piece.x0;
                for (int y = y0; y < y1; ++y, row += stride, from += m_slotWidth)
                    paletteRow(reinterpret_cast<quint32 *>(row) + piece.x0, from, piece.x1 - piece.x0,
                               m_palette.data());
                continue;
            }
            const int width = piece.x1 - piece.x0;
            if (!piece.from) {
                for (int y = y0; y < y1; ++y, row += stride)
                    fillRow(reinterpret_cast<quint32 *>(row) + piece.x0, width, m_background);
                continue;
            }
            const quint32 *from = piece.from + firstSlotRow + piece.x0;
            for (int y = y0; y < y1; ++y, row += stride, from += m_slotWidth)
                copyRow(reinterpret_cast<quint32 *>(row) + piece.x0, from, width);
        }
    }
}

QRegion ParticleCompositor::changedTiles() const {
    // The window is repainted in logical pixels: each changed box is widened to whole logical
    // pixels, within its tile's logical square, which covers all of the tile's device pixels. A
    // tile row gives one band, over the rows of all of its boxes, and the boxes across it runs
    // that go on over small gaps: the banded rectangles that a region is made of.
    std::vector<QRect> &rects = m_rects;
    rects.clear();
    for (size_t k = 0; k < m_changed.size();) {
        const int ty = m_changed[k].tile / m_tilesX;
        const int rowTop = m_rowEdge[size_t(ty)];
        size_t end = k;
        int y0 = std::numeric_limits<int>::max(), y1 = 0;
        for (; end < m_changed.size() && m_changed[end].tile / m_tilesX == ty; ++end) {
            y0 = std::min(y0, rowTop + m_changed[end].box.y0);
            y1 = std::max(y1, rowTop + m_changed[end].box.y1);
        }
        const int top = std::max(ty * kTile, m_logicalDownY[size_t(y0)]);
        const int bottom = std::min({(ty + 1) * kTile, m_size.height(), m_logicalUpY[size_t(y1)]});
        const size_t bandStart = rects.size();
        for (; k < end; ++k) {
            const int tx = m_changed[k].tile % m_tilesX;
            const int columnLeft = m_columnEdge[size_t(tx)];
            const int left = std::max(tx * kTile, m_logicalDownX[size_t(columnLeft + m_changed[k].box.x0)]);
            const int right =
                std::min({(tx + 1) * kTile, m_size.width(), m_logicalUpX[size_t(columnLeft + m_changed[k].box.x1)]});
            if (rects.size() > bandStart && left - (rects.back().right() + 1) <= kGapLogical)
                rects.back().setRight(right - 1);
            else
                rects.emplace_back(left, top, right - left, bottom - top);
        }
    }
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

void ParticleCompositor::drawRing(int index, const Ring &ring, const Chord &c, int ty) {
    // The shape bounded by the ring's arc from its rotation on (more than half a turn) and its chord
    // is the ring's disc cut by the chord's line: the part on the side of the centre. So the disc image
    // is blended row by row over that side, with the line's edge antialiased by the distance of
    // each pixel centre from it. (A path fill with the antialiasing rasterizer costs ten times more.)
    // Only the working tiles are drawn into.
    const QImage &disc = ringImage(index, ring);
    const QRect whole = ringSquare(ring);
    const int size = whole.width(), left = whole.left(), top = whole.top();
    const double cx = m_size.width() * m_ratio / 2, cy = m_size.height() * m_ratio / 2;
    const double r = ring.radius * m_ratio;
    const double mx = c.mx, my = c.my, nx = c.nx, ny = c.ny;
    const QRect square = whole.intersected(m_deviceRect)
                             .intersected(QRect(0, m_rowEdge[size_t(ty)], m_deviceRect.width(),
                                                m_rowEdge[size_t(ty) + 1] - m_rowEdge[size_t(ty)]));
    if (square.isEmpty())
        return;
    // The working tiles under the ring in this tile row, and the rows of their boxes: a tile row
    // with none is passed over whole.
    std::vector<TilePart> &parts = m_ringParts;
    parts.clear();
    int firstRow = square.bottom() + 1, lastRow = square.top() - 1;
    forWorkingTiles(ty, m_columnOf[size_t(square.left())], m_columnOf[size_t(square.right())],
                    [&](int tx, int a, int b, int boxTop, int boxBottom) {
                        parts.push_back({tx, a, b, boxTop, boxBottom});
                        firstRow = std::min(firstRow, boxTop);
                        lastRow = std::max(lastRow, boxBottom - 1);
                    });
    for (int y = std::max(square.top(), firstRow); y <= std::min(square.bottom(), lastRow); ++y) {
        const double py = y + 0.5;
        const double dy = py - cy;
        if (std::abs(dy) >= r)
            continue;
        // Only the pixels of the disc at this row, and none that lies wholly beyond the chord.
        const double half = std::sqrt(r * r - dy * dy);
        int x0 = std::max({left, 0, int(std::floor(cx - half))});
        int x1 = std::min({left + size, m_deviceRect.width(), int(std::ceil(cx + half))});
        const double rowDistance = (py - my) * ny; // plus (px - mx) * nx
        if (std::abs(nx) > 1e-9) {
            const double beyond = mx - (rowDistance + 0.5) / nx; // where the distance is -0.5
            if (nx > 0)
                x0 = std::max(x0, int(std::floor(beyond - 0.5)));
            else
                x1 = std::min(x1, int(std::ceil(beyond - 0.5)) + 1);
        } else if (rowDistance <= -0.5) {
            continue;
        }
        if (x0 >= x1)
            continue;
        const auto *source = reinterpret_cast<const quint32 *>(disc.constScanLine(y - top)) - left;
        const auto inside = [&](quint32 *line, int from, int to) {
            if (from < to)
                overLine(line + from, source + from, to - from);
        };
        const auto edge = [&](quint32 *line, int from, int to) {
            double distance = rowDistance + (from + 0.5 - mx) * nx;
            for (int x = from; x < to; ++x, distance += nx)
                if (distance > -0.5)
                    line[x] =
                        over(line[x], byteMul(source[x], quint32(std::lround(std::min(distance + 0.5, 1.0) * 255))));
        };
        // Where the distance from the line reaches half a pixel, the pixels are wholly inside.
        int split = x1; // edge before, inside after (nx > 0); inside before, edge after (nx < 0)
        if (std::abs(nx) > 1e-9) {
            const double whole = mx + (0.5 - rowDistance) / nx - 0.5;
            split = nx > 0 ? std::clamp(int(std::ceil(whole)), x0, std::max(x0, x1))
                           : std::clamp(int(std::floor(whole)) + 1, x0, std::max(x0, x1));
        }
        for (const TilePart &part : parts) {
            const int a = std::max(part.x0, x0), b = std::min(part.x1, x1);
            if (a >= b || y < part.y0 || y >= part.y1)
                continue;
            quint32 *line = rowPointer(part.column, ty, y);
            if (std::abs(nx) <= 1e-9) {
                edge(line, a, b);
            } else if (nx > 0) {
                edge(line, a, std::min(b, split));
                inside(line, std::max(a, split), b);
            } else {
                inside(line, a, std::min(b, split));
                edge(line, std::max(a, split), b);
            }
        }
    }
}

void ParticleCompositor::drawSprite(const SpriteDraw &draw, int ty) {
    // Its rows in tile row ty.
    const QRect area = draw.device.intersected(
        QRect(0, m_rowEdge[size_t(ty)], m_deviceRect.width(), m_rowEdge[size_t(ty) + 1] - m_rowEdge[size_t(ty)]));
    if (draw.throughPainter) {
        paintSprite(draw, area);
        return;
    }
    // Wholly inside the buffer (see planFrame). A sprite over resting tiles only is left out.
    const int firstColumn = m_columnOf[size_t(area.left())], lastColumn = m_columnOf[size_t(area.right())];
    const quint8 *tiles = &m_working[size_t(ty) * m_tilesX];
    if (std::find(tiles + firstColumn, tiles + lastColumn + 1, quint8(1)) == tiles + lastColumn + 1)
        return;
    // Tile by tile, each over all of its rows: a sprite's part in a tile is a few pixels a row.
    const quint32 alpha = quint32(draw.opacity * 255) >> 8;
    const qsizetype sourceStride = draw.stride;
    const uchar *firstSourceRow = draw.pixels + (area.top() - draw.device.top()) * sourceStride;
    forWorkingTiles(ty, firstColumn, lastColumn, [&](int tx, int a, int b, int top, int bottom) {
        a = std::max(a, area.left());
        b = std::min(b, area.right() + 1);
        top = std::max(top, area.top());
        bottom = std::min(bottom, area.bottom() + 1);
        if (a >= b || top >= bottom)
            return;
        quint32 *line = rowPointer(tx, ty, top) + a;
        const uchar *row = firstSourceRow + (top - area.top()) * sourceStride + (a - draw.device.left()) * 4;
        for (int y = top; y < bottom; ++y, line += m_slotWidth, row += sourceStride)
            overLineAlpha(line, reinterpret_cast<const quint32 *>(row), b - a, alpha);
    });
}

void ParticleCompositor::paintSprite(const SpriteDraw &draw, const QRect &rows) {
    // The painter draws the sprite once, on a clear layer of its place in the buffer, shifted by
    // whole device pixels, which the raster engine scales and rounds as it would in the whole
    // buffer; the layer then goes over the tiles a tile row at a time. Every tile under it works
    // this frame (see planFrame).
    const QRect place = draw.device.intersected(m_deviceRect);
    const size_t index = size_t(&draw - m_draws.data());
    const bool inside = draw.layerTop >= 0;
    if (!m_layerDrawn[index]) {
        m_layerDrawn[index] = 1;
        QPainter edgePainter;
        QPainter *painter = &edgePainter;
        int top = draw.layerTop;
        if (inside) {
            if (!m_layerPainter)
                m_layerPainter = std::make_unique<QPainter>();
            if (!m_layerPainter->isActive())
                m_layerPainter->begin(&m_layers);
            painter = m_layerPainter.get();
            painter->resetTransform();
            painter->setOpacity(1.0);
            painter->setCompositionMode(QPainter::CompositionMode_Source);
            painter->fillRect(QRect(0, top, place.width(), place.height()), Qt::transparent);
            painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            QImage &image = m_edgeLayers[index];
            image = QImage(place.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            painter->begin(&image);
            top = 0;
        }
        painter->setTransform(QTransform(m_ratio, 0, 0, m_ratio, -place.left(), top - place.top()));
        painter->setOpacity(draw.alpha);
        painter->drawImage(draw.position, sprite(draw.sprite).image);
    }
    const QImage &layer = inside ? m_layers : m_edgeLayers[index];
    const int top = inside ? draw.layerTop : 0;
    const QRect area = rows.intersected(place);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(layer.constScanLine(top + y - place.top())) - place.left();
        const int ty = m_rowOf[size_t(y)];
        for (int tx = m_columnOf[size_t(area.left())]; tx <= m_columnOf[size_t(area.right())]; ++tx) {
            const int a = std::max(area.left(), m_columnEdge[size_t(tx)]);
            const int b = std::min(area.right() + 1, m_columnEdge[size_t(tx) + 1]);
            overLine(rowPointer(tx, ty, y) + a, from + a, b - a);
        }
    }
}

void ParticleCompositor::render(const ParticleSimulation &simulation, qint64 nowMs) {
    m_started = true;
    planFrame(simulation, nowMs);
    noteResting();
    m_changed.clear();
    // Tile row after tile row, so that the pixels kept to compare are one row's: the veil, by which
    // earlier frames fade out slowly into the background colour; the rings; the particles.
    const QList<Ring> &rings = simulation.rings();
    for (int ty = 0; ty < m_tilesY; ++ty) {
        const quint8 *working = &m_working[size_t(ty) * m_tilesX];
        if (std::find(working, working + m_tilesX, quint8(1)) == working + m_tilesX)
            continue;
        veilRow(ty);
        for (int i = 0; i < rings.size(); ++i)
            drawRing(i, rings[i], m_chords[size_t(i)], ty);
        for (int k = m_rowDrawStart[size_t(ty)]; k < m_rowDrawStart[size_t(ty) + 1]; ++k)
            drawSprite(m_draws[size_t(m_rowDraws[size_t(k)])], ty);
        noteRow(ty);
    }
    if (m_layerPainter && m_layerPainter->isActive())
        m_layerPainter->end();
    gatherSlots();
    ++m_frames;
}

} // namespace kv20
