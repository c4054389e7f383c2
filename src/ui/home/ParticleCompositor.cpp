#include "ui/home/ParticleCompositor.h"

#include "ui/common/PixelBlend.h"
#include "ui/common/Theme.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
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

constexpr int kBlockDevice = 16; // device pixels a side of the blocks the window is repainted in
constexpr int kGapBlocks = 1;    // a run of changed blocks goes on over so many unchanged ones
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

QColor hsla(float hue, float saturation, float lightness, float alpha) {
    QColor c = QColor::fromHslF(std::fmod(hue, 360.f) / 360.f, saturation, lightness);
    c.setAlphaF(alpha);
    return c;
}

// Fingerprints of drawing steps, mixed in the order they are drawn.
inline quint64 mix(quint64 h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}
inline quint64 fingerprint(quint64 a, quint64 b, quint64 c = 0, quint64 d = 0) {
    return mix(a + mix(b + mix(c + mix(d))));
}
template <typename T> quint64 bitsOf(T value) {
    if constexpr (sizeof(T) == 4) {
        quint32 bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    } else {
        quint64 bits;
        std::memcpy(&bits, &value, 8);
        return bits;
    }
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
    const quint8 *row = &m_working[size_t(tileRow) * m_tilesX];
    for (int tx = first; tx <= last; ++tx)
        if (row[tx])
            fn(tx, m_columnEdge[size_t(tx)], m_columnEdge[size_t(tx) + 1]);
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
    // The cleared buffer is at rest: nothing drawn over it, and the veil leaves its colour as it is.
    const size_t tiles = size_t(m_tilesX) * m_tilesY;
    m_print.assign(tiles, 0);
    m_lastPrint.assign(tiles, 0);
    m_lastChanged.assign(tiles, 0);
    m_working.assign(tiles, 0);
    m_changedNow.assign(tiles, 0);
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

void ParticleCompositor::sign(const QRect &devicePixels, quint64 print) {
    const QRect r = devicePixels.intersected(m_deviceRect);
    if (r.isEmpty())
        return;
    const int left = m_columnOf[size_t(r.left())], right = m_columnOf[size_t(r.right())];
    for (int ty = m_rowOf[size_t(r.top())]; ty <= m_rowOf[size_t(r.bottom())]; ++ty)
        for (int tx = left; tx <= right; ++tx) {
            quint64 &p = m_print[size_t(ty) * m_tilesX + tx];
            p = mix(p ^ print);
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

void ParticleCompositor::signRing(int index, const Ring &ring, const Chord &c) {
    // Over a tile whose pixel centres all lie half a pixel or more inside the chord's line the
    // ring draws its disc whole, whatever its rotation; over one wholly beyond the line, nothing.
    // Only the tiles that the line crosses see the rotation.
    const QImage &disc = ringImage(index, ring);
    const double cx = m_size.width() * m_ratio / 2, cy = m_size.height() * m_ratio / 2;
    const double r = ring.radius * m_ratio;
    const QRect square = QRect(int(std::lround(cx - r)), int(std::lround(cy - r)), disc.width(), disc.height())
                             .intersected(m_deviceRect);
    if (square.isEmpty())
        return;
    constexpr double kMargin = 0.01; // against rounding where drawRing finds the line's edge
    const quint64 whole = fingerprint(1, quint64(index)), cut = fingerprint(2, quint64(index), bitsOf(ring.rotation));
    for (int ty = m_rowOf[size_t(square.top())]; ty <= m_rowOf[size_t(square.bottom())]; ++ty) {
        const double top = m_rowEdge[size_t(ty)] + 0.5, bottom = m_rowEdge[size_t(ty) + 1] - 0.5;
        for (int tx = m_columnOf[size_t(square.left())]; tx <= m_columnOf[size_t(square.right())]; ++tx) {
            const double left = m_columnEdge[size_t(tx)] + 0.5, right = m_columnEdge[size_t(tx) + 1] - 0.5;
            double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
            for (const double x : {left, right})
                for (const double y : {top, bottom}) {
                    const double distance = (y - c.my) * c.ny + (x - c.mx) * c.nx;
                    low = std::min(low, distance);
                    high = std::max(high, distance);
                }
            if (high <= -0.5 - kMargin)
                continue;
            quint64 &p = m_print[size_t(ty) * m_tilesX + tx];
            p = mix(p ^ (low >= 0.5 + kMargin ? whole : cut));
        }
    }
}

void ParticleCompositor::planFrame(const ParticleSimulation &simulation, qint64 nowMs) {
    // Everything this frame draws, and a fingerprint of it per tile, before anything is drawn.
    std::fill(m_print.begin(), m_print.end(), 0);
    m_chords.clear();
    const QList<Ring> &rings = simulation.rings();
    for (int i = 0; i < rings.size(); ++i) {
        m_chords.push_back(chord(rings[i]));
        signRing(i, rings[i], m_chords.back());
    }

    // Each sprite goes where the raster engine puts an image drawn at the particle's position:
    // at ratio 1 the position rounded; at other ratios the scaled rectangle with its left and top
    // rounded and its size rounded again, which is the image's own size unless rounding makes it
    // a pixel more or less. There the engine would scale it, and the painter draws it; so it does
    // where a rounding is too close to call and where the sprite crosses the buffer's edge. With the painter's 0..256
    // opacity, truncated, the blend is then the engine's, pixel for pixel.
    m_draws.clear();
    const double t = double(nowMs);
    for (const ParticleSimulation::Particle &p : simulation.particles()) {
        const float alpha = simulation.alpha(p, t);
        if (alpha <= kInvisibleAlpha)
            continue;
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
        // A sprite drawn through the painter is not clipped to the working tiles, so all of its
        // tiles must work: its fingerprint is new every frame.
        sign(draw.device, draw.throughPainter
                              ? fingerprint(4, quint64(m_frames), quint64(m_draws.size()))
                              : fingerprint(3, quint64(draw.sprite),
                                            quint64(quint32(draw.device.x())) << 32 | quint32(draw.device.y()),
                                            quint64(draw.opacity)));
    }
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

void ParticleCompositor::findRestingTiles() {
    // A tile rests when the last frame left its pixels as they were and this frame draws over it
    // exactly what the last one drew: then this frame too leaves it as it is. (A cleared tile, or
    // one the veil has faded all the way, with nothing drawn over it, rests as well.)
    // Through locals: a store to a byte of m_working could otherwise be any member to the compiler.
    const bool skip = m_skipResting;
    const quint64 *print = m_print.data(), *lastPrint = m_lastPrint.data();
    const quint8 *lastChanged = m_lastChanged.data();
    quint8 *working = m_working.data();
    quint8 *rested = m_rested.data();
    int workingTiles = 0;
    const size_t n = m_print.size();
    for (size_t i = 0; i < n; ++i) {
        const bool rests = skip && print[i] == lastPrint[i] && !lastChanged[i];
        working[i] = !rests;
        workingTiles += !rests;
        rested[i] = rests ? quint8(rested[i] + (rested[i] < 255)) : 0;
    }
    m_workingTiles = workingTiles;
    // A tile that has just rested long enough keeps what the veil left of a trail as indexes.
    for (const quint8 *at = rested, *end = rested + n;
         (at = static_cast<const quint8 *>(std::memchr(at, kRestBeforeIndexing, size_t(end - at)))); ++at)
        if (m_pixels[size_t(at - rested)])
            index(size_t(at - rested));
}

void ParticleCompositor::veilRow(int ty) {
    // The held working tiles' pixels before the frame are kept, to tell afterwards whether the
    // frame changed them, and veiled: the raster engine's source-over of a solid colour. A tile of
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
        veilLine(pixels, kept, int(m_slotPixels), veil, keep);
        kept += m_slotPixels;
    }
}

void ParticleCompositor::noteRow(int ty) {
    // Against the kept pixels, in the order veilRow() kept them; a tile that the frame gave pixels
    // changed if they are not all background. A tile left all background gives its pixels back.
    const size_t bytes = m_slotPixels * 4;
    const quint32 *kept = m_kept.get();
    for (size_t i = size_t(ty) * m_tilesX, end = i + m_tilesX; i < end; ++i) {
        const quint32 *pixels = m_pixels[i];
        m_changedNow[i] = 0;
        if (!m_working[i])
            continue;
        m_lastChanged[i] = 0;
        if (!pixels)
            continue;
        bool background = false;
        if (m_fresh[i]) {
            background = isBackground(pixels);
            m_changedNow[i] = !background;
            m_fresh[i] = 0;
        } else {
            m_changedNow[i] = std::memcmp(pixels, kept, bytes) != 0;
            kept += m_slotPixels;
            background = m_changedNow[i] && isBackground(pixels);
        }
        if (background)
            release(i);
        m_lastChanged[i] = m_changedNow[i];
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
        // Piece after piece, each over all its pixel rows: a tile's row is a few dozen bytes, copied
        // here four pixels at a time rather than through a call each.
        const int y0 = std::max(r.top(), m_rowEdge[size_t(ty)]),
                  y1 = std::min(r.bottom() + 1, m_rowEdge[size_t(ty) + 1]);
        uchar *firstRow = bits + (y0 + origin.y()) * stride + origin.x() * 4;
        const size_t firstSlotRow = size_t(y0 - m_rowEdge[size_t(ty)]) * m_slotWidth;
        for (const Piece &piece : pieces) {
            uchar *row = firstRow;
            if (piece.indexes) {
                const quint8 *from = piece.indexes + firstSlotRow;
                for (int y = y0; y < y1; ++y, row += stride, from += m_slotWidth) {
                    quint32 *out = reinterpret_cast<quint32 *>(row);
                    for (int x = piece.x0; x < piece.x1; ++x)
                        out[x] = m_palette[from[x]];
                }
                continue;
            }
            if (!piece.from) {
                for (int y = y0; y < y1; ++y, row += stride)
                    std::fill(reinterpret_cast<quint32 *>(row) + piece.x0, reinterpret_cast<quint32 *>(row) + piece.x1,
                              m_background);
                continue;
            }
            const quint32 *from = piece.from + firstSlotRow;
            for (int y = y0; y < y1; ++y, row += stride, from += m_slotWidth) {
                quint32 *out = reinterpret_cast<quint32 *>(row);
                int x = piece.x0;
#if defined(__SSE2__)
                for (; x + 4 <= piece.x1; x += 4)
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x)));
#endif
                for (; x < piece.x1; ++x)
                    out[x] = from[x];
            }
        }
    }
}

QRegion ParticleCompositor::changedTiles() const {
    // For the window the changed tiles are gathered into blocks of about kBlockDevice device pixels
    // a side (whole tiles), and runs of blocks, row by row, are already the banded rectangles that
    // a region is made of. Every rectangle is one more for the window system to put on the screen,
    // and every pixel one more to copy: at rest, blocks of 16 repaint a twelfth of the window in
    // about 270 rectangles a frame, blocks of 32 a quarter in 165, which costs more in all.
    const int kBlock = std::max(1, int(std::lround(kBlockDevice / (kTile * m_ratio))));
    const int blocksX = (m_tilesX + kBlock - 1) / kBlock;
    const int blockSize = kBlock * kTile;
    std::vector<char> changed(static_cast<size_t>(blocksX));
    std::vector<QRect> rects;
    for (int by = 0; by * kBlock < m_tilesY; ++by) {
        std::fill(changed.begin(), changed.end(), 0);
        for (int ty = by * kBlock; ty < std::min(m_tilesY, (by + 1) * kBlock); ++ty) {
            const quint8 *row = &m_changedNow[size_t(ty) * m_tilesX];
            for (int tx = 0; tx < m_tilesX; ++tx)
                if (row[tx])
                    changed[size_t(tx / kBlock)] = 1;
        }
        const int top = by * blockSize, height = std::min(blockSize, m_size.height() - top);
        for (int bx = 0; bx < blocksX;) {
            if (!changed[size_t(bx)]) {
                ++bx;
                continue;
            }
            // A run goes on over a gap of one block.
            const int first = bx;
            int end = bx;
            while (bx < blocksX && bx - end <= kGapBlocks) {
                if (changed[size_t(bx)])
                    end = bx + 1;
                ++bx;
            }
            bx = end;
            rects.emplace_back(first * blockSize, top, std::min(end * blockSize, m_size.width()) - first * blockSize,
                               height);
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
    const int size = disc.width();
    const double cx = m_size.width() * m_ratio / 2, cy = m_size.height() * m_ratio / 2;
    const double r = ring.radius * m_ratio;
    const int left = int(std::lround(cx - r)), top = int(std::lround(cy - r));
    const double mx = c.mx, my = c.my, nx = c.nx, ny = c.ny;
    const QRect square = QRect(left, top, size, size)
                             .intersected(m_deviceRect)
                             .intersected(QRect(0, m_rowEdge[size_t(ty)], m_deviceRect.width(),
                                                m_rowEdge[size_t(ty) + 1] - m_rowEdge[size_t(ty)]));
    if (square.isEmpty())
        return;
    const int firstColumn = m_columnOf[size_t(square.left())], lastColumn = m_columnOf[size_t(square.right())];
    // A tile row with no working tile under the ring is passed over whole.
    const quint8 *tiles = &m_working[size_t(ty) * m_tilesX];
    if (std::find(tiles + firstColumn, tiles + lastColumn + 1, quint8(1)) == tiles + lastColumn + 1)
        return;
    for (int y = square.top(); y <= square.bottom(); ++y) {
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
        forWorkingTiles(ty, firstColumn, lastColumn, [&](int tx, int a, int b) {
            a = std::max(a, x0);
            b = std::min(b, x1);
            if (a >= b)
                return;
            quint32 *line = rowPointer(tx, ty, y);
            if (std::abs(nx) <= 1e-9) {
                edge(line, a, b);
            } else if (nx > 0) {
                edge(line, a, std::min(b, split));
                inside(line, std::max(a, split), b);
            } else {
                inside(line, a, std::min(b, split));
                edge(line, std::max(a, split), b);
            }
        });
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
    forWorkingTiles(ty, firstColumn, lastColumn, [&](int tx, int a, int b) {
        a = std::max(a, area.left());
        b = std::min(b, area.right() + 1);
        if (a >= b)
            return;
        quint32 *line = rowPointer(tx, ty, area.top()) + a;
        const uchar *row = firstSourceRow + (a - draw.device.left()) * 4;
        for (int y = area.top(); y <= area.bottom(); ++y, line += m_slotWidth, row += sourceStride)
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
    findRestingTiles();
    // Tile row after tile row, so that the pixels kept to compare are one row's: the veil, by which
    // earlier frames fade out slowly into the background colour; the rings; the particles.
    const QList<Ring> &rings = simulation.rings();
    for (int ty = 0; ty < m_tilesY; ++ty) {
        const quint8 *working = &m_working[size_t(ty) * m_tilesX];
        if (std::find(working, working + m_tilesX, quint8(1)) == working + m_tilesX) {
            std::fill_n(&m_changedNow[size_t(ty) * m_tilesX], m_tilesX, quint8(0));
            continue;
        }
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
    m_lastPrint.swap(m_print);
    ++m_frames;
}

} // namespace kv20
