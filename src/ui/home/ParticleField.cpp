#include "ui/home/ParticleField.h"

#include "common/StartupMarks.h"
#include "ui/common/PixelBlend.h"
#include "ui/common/Theme.h"
#include "ui/common/WindowImage.h"

#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv20 {

Q_DECLARE_LOGGING_CATEGORY(lcHome)

namespace {
using pixels::byteMul;
using pixels::over;
using pixels::overLine;
using pixels::overLineAlpha;
using pixels::veilLine;

constexpr int kBlockDevice = 32; // device pixels a side of the blocks the window is repainted in
constexpr int kGapBlocks = 1;    // a run of changed blocks goes on over so many unchanged ones
constexpr int kHueBuckets = 120; // 3 degrees: finer steps cannot be told apart in these pale tints
constexpr int kSizeBuckets = 16; // sizes 1..5 logical px in quarter steps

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
        QPainter(&black).fillRect(black.rect(), theme::fieldVeil);
        return (black.pixel(0, 0) & 0xffffff) | (quint32(theme::fieldVeil.alpha()) << 24);
    }();
    return colour;
}

} // namespace

ParticleField::ParticleField(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_lastGlobalPointer = QCursor::pos();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ParticleField::tick);
    m_clock.start();
    m_lastPointerMove = QDateTime::currentMSecsSinceEpoch();
}

void ParticleField::create(QSize size, qreal ratio) {
    m_size = size;
    m_ratio = ratio > 0 ? ratio : 1.0;
    // The buffer itself is made by the first frame, after the page has been shown once with its
    // gradient: at ratio 2 filling it costs as much as the rest of the start-up's last steps.
    m_buffer = QImage();
    const QSize device = size * m_ratio;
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
    m_repaintAll = true;
    m_sprites.clear();
    m_ringImages.clear();
    m_particles.clear();
    m_particles.reserve(kParticles);
    const float w = size.width(), h = size.height();
    for (int i = 0; i < kParticles; ++i) {
        Particle p;
        p.x = random() * w;
        p.y = random() * h;
        p.size = 4 * random() + 1;
        p.vx = (random() - 0.5f) * 0.8f;
        p.vy = (random() - 0.5f) * 0.8f;
        p.hue = 360 * random();
        p.opacity = 0.8f * random() + 0.2f;
        p.twinkles = false;
        p.twinkleSpeed = 0.03f * random() + 0.01f;
        p.sine = random() > 0.5f;
        m_particles.append(p);
    }
    m_rings.clear();
    for (int i = 0; i < kRings; ++i)
        m_rings.append({100 * random() + 50, random() * float(2 * M_PI), (random() - 0.5f) * 0.001f, 360 * random()});
    m_created = true;
    qCDebug(lcHome) << "field created at" << size << "ratio" << m_ratio;
}

int ParticleField::spriteKey(float hue, float size) const {
    const int hueIndex = int(hue / 360.f * kHueBuckets) % kHueBuckets;
    const int sizeIndex = std::clamp(int((size - 1.f) * 4.f), 0, kSizeBuckets - 1);
    return hueIndex * kSizeBuckets + sizeIndex;
}

const QImage &ParticleField::sprite(int key) {
    // A soft disc: the tint at full strength in the centre, fading to nothing at its edge. The
    // particle's own alpha is applied when it is drawn, so one image serves every alpha.
    auto it = m_sprites.find(key);
    if (it != m_sprites.end())
        return it.value();
    const int hueIndex = key / kSizeBuckets, sizeIndex = key % kSizeBuckets;
    const float radius = 1.f + sizeIndex / 4.f + 0.125f;
    const int pixels = int(std::ceil(2 * radius * m_ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // The radial gradient computed per pixel: the tint with alpha falling linearly from 1 at the
    // centre to 0 at the radius (premultiplied, as gradients interpolate), times the share of the
    // pixel inside the disc, which matters for the smallest discs.
    const QRgb tint = hsla((hueIndex + 0.5f) * 360.f / kHueBuckets, 1.f, 0.9f, 1.f).rgb();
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
    return m_sprites.insert(key, image).value();
}

const QImage &ParticleField::ringImage(int index) {
    // The ring's gradient depends only on its radius and hue, not on its rotation: draw it once.
    while (m_ringImages.size() <= index)
        m_ringImages.append(QImage());
    QImage &image = m_ringImages[index];
    if (image.isNull()) {
        const Ring &ring = m_rings[index];
        const int pixels = int(std::ceil(2 * ring.radius * m_ratio));
        image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        QRadialGradient gradient(QPointF(pixels / 2.0, pixels / 2.0), ring.radius * m_ratio);
        gradient.setColorAt(0, hsla(ring.hue, 0.7f, 0.6f, 0.1f));
        gradient.setColorAt(1, QColor(Qt::transparent));
        p.fillRect(image.rect(), gradient);
        p.end();
    }
    return image;
}

double ParticleField::workedShare() const {
    return m_working.empty() ? 0.0 : double(m_workingTiles) / double(m_working.size());
}

void ParticleField::sign(const QRect &devicePixels, quint64 print) {
    const QRect r = devicePixels.intersected(m_buffer.rect());
    if (r.isEmpty())
        return;
    const int left = m_columnOf[size_t(r.left())], right = m_columnOf[size_t(r.right())];
    for (int ty = m_rowOf[size_t(r.top())]; ty <= m_rowOf[size_t(r.bottom())]; ++ty)
        for (int tx = left; tx <= right; ++tx) {
            quint64 &p = m_print[size_t(ty) * m_tilesX + tx];
            p = mix(p ^ print);
        }
}

ParticleField::Chord ParticleField::chord(int index) const {
    const Ring &ring = m_rings[index];
    const double cx = m_size.width() * m_ratio / 2, cy = m_size.height() * m_ratio / 2;
    const double r = ring.radius * m_ratio;
    const double a0 = ring.rotation, a1 = ring.rotation + 1.5 * M_PI;
    const double mx = cx + r * (std::cos(a0) + std::cos(a1)) / 2, my = cy + r * (std::sin(a0) + std::sin(a1)) / 2;
    // Unit normal of the chord, towards the centre.
    const double length = std::hypot(cx - mx, cy - my);
    return {mx, my, (cx - mx) / length, (cy - my) / length};
}

void ParticleField::signRing(int index, const Chord &c) {
    // Over a tile whose pixel centres all lie half a pixel or more inside the chord's line the
    // ring draws its disc whole, whatever its rotation; over one wholly beyond the line, nothing.
    // Only the tiles that the line crosses see the rotation.
    const QImage &disc = ringImage(index);
    const double cx = m_size.width() * m_ratio / 2, cy = m_size.height() * m_ratio / 2;
    const double r = m_rings[index].radius * m_ratio;
    const QRect square = QRect(int(std::lround(cx - r)), int(std::lround(cy - r)), disc.width(), disc.height())
                             .intersected(m_buffer.rect());
    if (square.isEmpty())
        return;
    constexpr double kMargin = 0.01; // against rounding where drawRing finds the line's edge
    const quint64 whole = fingerprint(1, quint64(index)),
                  cut = fingerprint(2, quint64(index), bitsOf(m_rings[index].rotation));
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

void ParticleField::planFrame(qint64 nowMs) {
    // Everything this frame draws, and a fingerprint of it per tile, before anything is drawn.
    std::fill(m_print.begin(), m_print.end(), 0);
    m_chords.clear();
    for (int i = 0; i < m_rings.size(); ++i) {
        m_chords.push_back(chord(i));
        signRing(i, m_chords.back());
        m_rings[i].rotation += m_rings[i].speed;
    }

    const float w = m_size.width(), h = m_size.height();
    if (nowMs - m_lastPointerMove > kRestBeforeTwinkleMs) {
        if (!m_twinkleActive) {
            m_twinkleActive = true;
            for (Particle &p : m_particles)
                p.twinkles = random() < 0.3f;
        }
    } else {
        m_twinkleActive = false;
    }
    const float px = float(m_pointer.x()), py = float(m_pointer.y());
    for (Particle &p : m_particles) {
        const float dx = px - p.x, dy = py - p.y;
        if (dx * dx + dy * dy < 100.f * 100.f) {
            const float a = std::atan2(dy, dx);
            p.vx += 0.2f * std::cos(a);
            p.vy += 0.2f * std::sin(a);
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
        p.vx *= 0.99f;
        p.vy *= 0.99f;
        p.hue = std::fmod(p.hue + 0.1f, 360.f);
    }

    // Each sprite goes where the raster engine puts an image drawn at the particle's position:
    // at ratio 1 the position rounded; at other ratios the scaled rectangle with its left and top
    // rounded and its size rounded again, which is the image's own size unless rounding makes it
    // a pixel more or less. There the engine would scale it, and the painter draws it; so it does
    // where a rounding is too close to call and where the sprite crosses the buffer's edge. With the painter's 0..256
    // opacity, truncated, the blend is then the engine's, pixel for pixel.
    m_draws.clear();
    const double t = double(nowMs);
    for (const Particle &p : m_particles) {
        float alpha = p.opacity;
        if (m_twinkleActive && p.twinkles) {
            const double phase = t * p.twinkleSpeed;
            alpha *= float(0.5 + 0.5 * (p.sine ? std::sin(phase) : std::cos(phase)));
        }
        if (alpha <= 0.004f)
            continue;
        SpriteDraw draw;
        draw.sprite = spriteKey(p.hue, p.size);
        const QImage &image = sprite(draw.sprite);
        const qreal half = image.width() / (2 * m_ratio);
        draw.position = QPointF(p.x - half, p.y - half);
        draw.alpha = alpha;
        draw.opacity = int(qreal(alpha) * 256); // as the painter turns its opacity into 0..256
        const int size = image.width();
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
        if (!m_buffer.rect().contains(draw.device))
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
}

void ParticleField::findRestingTiles() {
    // A tile rests when the last frame left its pixels as they were and this frame draws over it
    // exactly what the last one drew: then this frame too leaves it as it is. (A cleared tile, or
    // one the veil has faded all the way, with nothing drawn over it, rests as well.)
    m_workingTiles = 0;
    for (size_t i = 0; i < m_print.size(); ++i) {
        const bool rests = m_skipResting && m_print[i] == m_lastPrint[i] && !m_lastChanged[i];
        m_working[i] = !rests;
        m_workingTiles += !rests;
    }
}

template <typename Fn> void ParticleField::forWorkingRuns(int tileRow, int first, int last, Fn fn) const {
    const quint8 *row = &m_working[size_t(tileRow) * m_tilesX];
    for (int tx = first; tx <= last;) {
        if (!row[tx]) {
            ++tx;
            continue;
        }
        const int start = tx;
        while (tx <= last && row[tx])
            ++tx;
        fn(m_columnEdge[size_t(start)], m_columnEdge[size_t(tx)]);
    }
}

void ParticleField::veilAndKeep() {
    // The working tiles' pixels are kept, to tell afterwards which tiles the frame changed, and
    // veiled: the raster engine's source-over of a solid colour, done here over runs of tiles.
    const quint32 veil = veilColour();
    const quint32 keep = 255 - qAlpha(veil);
    uchar *bits = m_buffer.bits();
    const qsizetype stride = m_buffer.bytesPerLine();
    m_kept.clear();
    for (int ty = 0; ty < m_tilesY; ++ty)
        forWorkingRuns(ty, 0, m_tilesX - 1, [&](int x0, int x1) {
            for (int y = m_rowEdge[size_t(ty)]; y < m_rowEdge[size_t(ty) + 1]; ++y) {
                auto *line = reinterpret_cast<quint32 *>(bits + y * stride) + x0;
                m_kept.insert(m_kept.end(), line, line + (x1 - x0));
                veilLine(line, x1 - x0, veil, keep);
            }
        });
}

void ParticleField::noteChanges() {
    // Against the kept pixels, in the order veilAndKeep() kept them.
    const uchar *bits = m_buffer.constBits();
    const qsizetype stride = m_buffer.bytesPerLine();
    const quint32 *kept = m_kept.data();
    std::fill(m_changedNow.begin(), m_changedNow.end(), 0);
    for (int ty = 0; ty < m_tilesY; ++ty)
        forWorkingRuns(ty, 0, m_tilesX - 1, [&](int x0, int x1) {
            const int first = m_columnOf[size_t(x0)];
            quint8 *changed = &m_changedNow[size_t(ty) * m_tilesX];
            for (int y = m_rowEdge[size_t(ty)]; y < m_rowEdge[size_t(ty) + 1]; ++y) {
                const auto *line = reinterpret_cast<const quint32 *>(bits + y * stride);
                for (int tx = first; tx < m_tilesX && m_columnEdge[size_t(tx)] < x1; ++tx) {
                    const int a = m_columnEdge[size_t(tx)], b = m_columnEdge[size_t(tx) + 1];
                    if (!changed[tx] && std::memcmp(line + a, kept + (a - x0), size_t(b - a) * 4) != 0)
                        changed[tx] = 1;
                }
                kept += x1 - x0;
            }
        });
    m_lastPrint.swap(m_print);
    for (size_t i = 0; i < m_changedNow.size(); ++i)
        if (m_working[i])
            m_lastChanged[i] = m_changedNow[i];
}

QRegion ParticleField::changedTiles() const {
    // For the window the changed tiles are gathered into blocks of about kBlockDevice device pixels
    // a side (whole tiles), and runs
    // of blocks, row by row, are already the banded rectangles that a region is made of: every
    // rectangle is one more for the window system to put on the screen, which costs more than
    // copying a few more pixels.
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

void ParticleField::drawRing(int index, const Chord &c) {
    // The shape bounded by the arc from the rotation to rotation + 1.5 pi and its chord is the
    // ring's disc cut by the chord's line: the part on the side of the centre. So the disc image
    // is blended row by row over that side, with the line's edge antialiased by the distance of
    // each pixel centre from it. (A path fill with the antialiasing rasterizer costs ten times more.)
    // Only the working tiles are drawn into.
    const Ring &ring = m_rings[index];
    const QImage &disc = ringImage(index);
    const int size = disc.width();
    const double cx = m_size.width() * m_ratio / 2, cy = m_size.height() * m_ratio / 2;
    const double r = ring.radius * m_ratio;
    const int left = int(std::lround(cx - r)), top = int(std::lround(cy - r));
    const double mx = c.mx, my = c.my, nx = c.nx, ny = c.ny;
    const QRect square = QRect(left, top, size, size).intersected(m_buffer.rect());
    if (square.isEmpty())
        return;
    const int firstColumn = m_columnOf[size_t(square.left())], lastColumn = m_columnOf[size_t(square.right())];
    uchar *bits = m_buffer.bits();
    const qsizetype stride = m_buffer.bytesPerLine();
    for (int y = square.top(); y <= square.bottom(); ++y) {
        // A tile row with no working tile under the ring is passed over whole.
        const quint8 *tiles = &m_working[size_t(m_rowOf[size_t(y)]) * m_tilesX];
        if (std::find(tiles + firstColumn, tiles + lastColumn + 1, quint8(1)) == tiles + lastColumn + 1) {
            y = m_rowEdge[size_t(m_rowOf[size_t(y)]) + 1] - 1;
            continue;
        }
        const double py = y + 0.5;
        const double dy = py - cy;
        if (std::abs(dy) >= r)
            continue;
        // Only the pixels of the disc at this row, and none that lies wholly beyond the chord.
        const double half = std::sqrt(r * r - dy * dy);
        int x0 = std::max({left, 0, int(std::floor(cx - half))});
        int x1 = std::min({left + size, m_buffer.width(), int(std::ceil(cx + half))});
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
        auto *line = reinterpret_cast<quint32 *>(bits + y * stride);
        const auto *source = reinterpret_cast<const quint32 *>(disc.constScanLine(y - top)) - left;
        const auto inside = [&](int from, int to) {
            if (from < to)
                overLine(line + from, source + from, to - from);
        };
        const auto edge = [&](int from, int to) {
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
        forWorkingRuns(m_rowOf[size_t(y)], firstColumn, lastColumn, [&](int a, int b) {
            a = std::max(a, x0);
            b = std::min(b, x1);
            if (a >= b)
                return;
            if (std::abs(nx) <= 1e-9) {
                edge(a, b);
            } else if (nx > 0) {
                edge(a, std::min(b, split));
                inside(std::max(a, split), b);
            } else {
                inside(a, std::min(b, split));
                edge(std::max(a, split), b);
            }
        });
    }
}

void ParticleField::drawSprite(const SpriteDraw &draw) {
    if (draw.throughPainter) {
        // Every tile under it works this frame (see planFrame).
        QPainter painter(&m_buffer);
        painter.setOpacity(draw.alpha);
        painter.drawImage(draw.position, sprite(draw.sprite));
        return;
    }
    // Wholly inside the buffer (see planFrame). A sprite over resting tiles only is left out.
    const QRect &area = draw.device;
    const int firstColumn = m_columnOf[size_t(area.left())], lastColumn = m_columnOf[size_t(area.right())];
    const int firstRow = m_rowOf[size_t(area.top())], lastRow = m_rowOf[size_t(area.bottom())];
    bool works = false;
    for (int ty = firstRow; ty <= lastRow && !works; ++ty)
        for (int tx = firstColumn; tx <= lastColumn && !works; ++tx)
            works = m_working[size_t(ty) * m_tilesX + tx];
    if (!works)
        return;
    const QImage &image = sprite(draw.sprite);
    const quint32 alpha = quint32(draw.opacity * 255) >> 8;
    uchar *bits = m_buffer.bits();
    const qsizetype stride = m_buffer.bytesPerLine();
    const uchar *source = image.constBits();
    const qsizetype sourceStride = image.bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(bits + y * stride);
        const auto *row = reinterpret_cast<const quint32 *>(source + (y - area.top()) * sourceStride) - area.left();
        forWorkingRuns(m_rowOf[size_t(y)], firstColumn, lastColumn, [&](int a, int b) {
            a = std::max(a, area.left());
            b = std::min(b, area.right() + 1);
            if (a < b)
                overLineAlpha(line + a, row + a, b - a, alpha);
        });
    }
}

void ParticleField::renderFrame(qint64 nowMs) {
    if (!m_created)
        return;
    if (m_buffer.isNull()) {
        m_buffer = QImage(m_size * m_ratio, QImage::Format_RGB32);
        m_buffer.setDevicePixelRatio(m_ratio);
        m_buffer.fill(theme::fieldTop); // a colour the veil leaves as it is
    }
    planFrame(nowMs);
    findRestingTiles();
    // The veil: earlier frames fade out slowly into the background colour.
    veilAndKeep();
    for (int i = 0; i < m_rings.size(); ++i)
        drawRing(i, m_chords[size_t(i)]);
    for (const SpriteDraw &draw : m_draws)
        drawSprite(draw);
    noteChanges();
    ++m_frames;
}

void ParticleField::advance(qint64 nowMs) {
    renderFrame(nowMs);
    if (!m_created || m_frames == 0)
        return;
    // After a re-creation the whole widget, else only the tiles the frame changed.
    m_changed = m_repaintAll ? QRegion(rect()) : changedTiles();
    m_repaintAll = false;
    update(m_changed);
}

void ParticleField::setPointer(QPointF position, qint64 nowMs) {
    m_pointer = position;
    m_lastPointerMove = nowMs;
}

void ParticleField::setManualFrames(bool manual) {
    m_manualFrames = manual;
    updateRunning();
}

void ParticleField::paintEvent(QPaintEvent *event) {
    if (!m_painted) {
        m_painted = true;
        qCDebug(lcHome) << "home page first painted";
        startupMark("first paint");
    }
    QPainter painter(this);
    if (m_buffer.isNull() || m_frames == 0) {
        // Until the first frame: the page's gradient. It is vertical, so one column of it is drawn
        // and each row of the window filled with its row's colour.
        const qreal ratio = devicePixelRatioF();
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, theme::fieldTop);
        gradient.setColorAt(1, theme::fieldBottom);
        const std::optional<WindowImage> target = windowImage(painter, ratio);
        if (!target) {
            painter.fillRect(rect(), gradient);
            return;
        }
        const QSize device = size() * ratio;
        QImage column(1, device.height(), QImage::Format_RGB32);
        column.setDevicePixelRatio(ratio);
        QPainter(&column).fillRect(QRectF(0, 0, 1, height()), gradient);
        const qsizetype stride = target->image->bytesPerLine();
        uchar *bits = target->image->bits();
        for (const QRect &r : target->area.intersected(QRect(target->origin, device)))
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::fill_n(reinterpret_cast<quint32 *>(bits + y * stride) + r.left(), r.width(),
                            column.pixel(0, y - target->origin.y()));
        return;
    }
    // Into the window's image the parts asked for are copied row by row, pixel for pixel.
    if (const std::optional<WindowImage> target = windowImage(painter, m_ratio)) {
        const QRect buffer = m_buffer.rect().translated(target->origin);
        const qsizetype stride = target->image->bytesPerLine();
        uchar *bits = target->image->bits();
        for (const QRect &r : target->area.intersected(buffer)) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::memcpy(bits + y * stride + r.left() * 4,
                            m_buffer.constScanLine(y - target->origin.y()) + (r.left() - target->origin.x()) * 4,
                            size_t(r.width()) * 4);
        }
        countShownFrame();
        return;
    }
    // Only the parts asked for are copied: a rectangle whose edges fall on whole device pixels on
    // its own, pixel for pixel. Should any not (at some fractional ratios), the whole buffer is drawn
    // through the region, which the painter already has as its clip.
    const auto whole = [this](int logical) {
        const double device = logical * m_ratio;
        return std::abs(device - std::round(device)) < 1e-9;
    };
    const QRegion &region = event->region();
    if (std::all_of(region.begin(), region.end(), [&whole](const QRect &r) {
            return whole(r.x()) && whole(r.y()) && whole(r.width()) && whole(r.height());
        })) {
        for (const QRect &r : region)
            painter.drawImage(QRectF(r), m_buffer,
                              QRectF(r.x() * m_ratio, r.y() * m_ratio, r.width() * m_ratio, r.height() * m_ratio));
    } else {
        painter.drawImage(0, 0, m_buffer);
    }
    countShownFrame();
}

void ParticleField::countShownFrame() {
    if (m_frames != m_shownFrame) {
        m_shownFrame = m_frames;
        // Counted for bench/window_figures.sh, which turns the category's debug level on.
        if (++m_framesShown % 30 == 0)
            qCDebug(lcHome) << "home page showed frame" << m_framesShown;
    }
}

void ParticleField::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (width() > 0 && height() > 0)
        create(size(), devicePixelRatioF());
}

void ParticleField::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (QWidget *top = window()) {
        top->installEventFilter(this);
        // The native window says whether anything of it can be seen (an unmapped window cannot).
        if (QWindow *handle = top->windowHandle())
            handle->installEventFilter(this);
    }
    updateRunning();
}

void ParticleField::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    updateRunning();
}

bool ParticleField::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Expose:
        if (window() && watched == window()->windowHandle())
            QMetaObject::invokeMethod(this, &ParticleField::updateRunning, Qt::QueuedConnection);
        break;
    case QEvent::WindowStateChange:
    case QEvent::Hide:
    case QEvent::Show:
        if (watched == window())
            QMetaObject::invokeMethod(this, &ParticleField::updateRunning, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ParticleField::updateRunning() {
    QWidget *top = window();
    const bool visible = isVisible() && top && top->isVisible() && !(top->windowState() & Qt::WindowMinimized) &&
                         top->windowHandle() && top->windowHandle()->isExposed();
    const bool run = visible && !m_manualFrames;
    if (run && !m_running) {
        m_running = true;
        // One frame per refresh of the screen; 60 Hz where it reports no rate.
        const QScreen *screen = top->windowHandle()->screen();
        const qreal hz = screen ? screen->refreshRate() : 0;
        m_framePeriodMs = 1000.0 / (hz >= 1 ? hz : 60.0);
        m_nextFrameMs = double(m_clock.elapsed());
        scheduleFrame();
    } else if (!run && m_running) {
        m_running = false;
        m_timer.stop();
    }
}

void ParticleField::scheduleFrame() {
    // Frames are due at exact multiples of the period, so that a period of 16.67 ms gives 60 frames
    // a second (waits of 17, 17 and 16 ms), not the 62.5 of a fixed 16 ms timer. A frame that comes
    // more than a period late starts the count anew rather than hurrying to catch up.
    const double now = double(m_clock.elapsed());
    m_nextFrameMs += m_framePeriodMs;
    if (m_nextFrameMs < now)
        m_nextFrameMs = now + m_framePeriodMs;
    m_timer.start(std::max(0, int(std::lround(m_nextFrameMs - now))));
}

void ParticleField::tick() {
    if (!m_running)
        return;
    scheduleFrame();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The pointer is read once a frame, so movement over the cards in front of the field counts too.
    const QPoint global = QCursor::pos();
    if (global != m_lastGlobalPointer) {
        m_lastGlobalPointer = global;
        setPointer(mapFromGlobal(QPointF(global)), now);
    }
    // A move to a screen with another pixel ratio re-creates the field at the new resolution.
    if (!qFuzzyCompare(devicePixelRatioF(), m_ratio) && width() > 0 && height() > 0)
        create(size(), devicePixelRatioF());
    advance(now);
}

} // namespace kv20
