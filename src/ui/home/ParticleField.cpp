#include "ui/home/ParticleField.h"

#include "ui/common/Theme.h"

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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv20 {

Q_DECLARE_LOGGING_CATEGORY(lcHome)

namespace {
constexpr int kLongAgo = -1'000'000;
constexpr int kBlock = 4;        // tiles a side of the blocks that the window is repainted in
constexpr int kGapBlocks = 1;    // a run of changed blocks goes on over so many unchanged ones
constexpr int kHueBuckets = 120; // 3 degrees: finer steps cannot be told apart in these pale tints
constexpr int kSizeBuckets = 16; // sizes 1..5 logical px in quarter steps

QColor hsla(float hue, float saturation, float lightness, float alpha) {
    QColor c = QColor::fromHslF(std::fmod(hue, 360.f) / 360.f, saturation, lightness);
    c.setAlphaF(alpha);
    return c;
}

// x × a / 255 for the four 8-bit channels of x at once, rounded as the raster engine rounds.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// The veil over n pixels: veil + byteMul(pixel, keep) for each, four at a time where SSE2 is there
// (the same arithmetic in 16-bit lanes, as the raster engine does it).
inline void veilLine(quint32 *line, int n, quint32 veil, quint32 keep) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi32(int(veil));
    const __m128i alpha = _mm_set1_epi16(short(keep));
    const __m128i mask = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    const auto multiply = [&](__m128i v) {
        v = _mm_mullo_epi16(v, alpha);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), half), 8);
    };
    for (; x + 4 <= n; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + x));
        const __m128i low = multiply(_mm_and_si128(pixels, mask));
        const __m128i high = multiply(_mm_and_si128(_mm_srli_epi16(pixels, 8), mask));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x),
                         _mm_add_epi32(colour, _mm_or_si128(low, _mm_slli_epi16(high, 8))));
    }
#endif
    for (; x < n; ++x)
        line[x] = veil + byteMul(line[x], keep);
}

// Premultiplied source over destination.
inline quint32 over(quint32 destination, quint32 source) {
    return source + byteMul(destination, 255 - (source >> 24));
}

// over() for n pixels, four at a time where SSE2 is there (each pixel's own 255 - alpha in both
// 16-bit halves of its lane).
inline void overLine(quint32 *line, const quint32 *source, int n) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i full = _mm_set1_epi16(0xff);
    for (; x + 4 <= n; x += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + x));
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + x));
        __m128i alpha = _mm_srli_epi32(src, 24);
        alpha = _mm_sub_epi16(full, _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)));
        const auto multiply = [&](__m128i v) {
            v = _mm_mullo_epi16(v, alpha);
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), half), 8);
        };
        const __m128i low = multiply(_mm_and_si128(dst, mask));
        const __m128i high = multiply(_mm_and_si128(_mm_srli_epi16(dst, 8), mask));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x),
                         _mm_add_epi32(src, _mm_or_si128(low, _mm_slli_epi16(high, 8))));
    }
#endif
    for (; x < n; ++x)
        line[x] = over(line[x], source[x]);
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

// How many veils take any pixel to a value that further veils leave as it is. With 8-bit channels
// the fade stops a few steps from the background colour, each channel at a value v with
// veil(v) == v; from then on the veil changes nothing there.
int veilsToSettle() {
    const QRgb veil = veilColour();
    const quint32 keep = 255 - qAlpha(veil);
    int most = 0;
    for (const int shift : {16, 8, 0}) {
        const quint32 add = (veil >> shift) & 0xff;
        for (quint32 start = 0; start < 256; ++start) {
            int steps = 0;
            for (quint32 v = start, next; (next = add + byteMul(v, keep)) != v; v = next)
                ++steps;
            most = std::max(most, steps);
        }
    }
    return most;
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
    m_buffer = QImage(size * m_ratio, QImage::Format_RGB32);
    m_buffer.setDevicePixelRatio(m_ratio);
    m_buffer.fill(theme::fieldTop); // a colour the veil leaves as it is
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
    m_tilesX = edges(size.width(), m_buffer.width(), m_columnEdge, m_columnOf);
    m_tilesY = edges(size.height(), m_buffer.height(), m_rowEdge, m_rowOf);
    m_tileDrawn.assign(size_t(m_tilesX) * m_tilesY, kLongAgo);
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
}

const QImage &ParticleField::sprite(float hue, float size) {
    // A soft disc: the tint at full strength in the centre, fading to nothing at its edge. The
    // particle's own alpha is applied as painter opacity, so one image serves every alpha.
    const int hueIndex = int(hue / 360.f * kHueBuckets) % kHueBuckets;
    const int sizeIndex = std::clamp(int((size - 1.f) * 4.f), 0, kSizeBuckets - 1);
    const int key = hueIndex * kSizeBuckets + sizeIndex;
    auto it = m_sprites.find(key);
    if (it != m_sprites.end())
        return it.value();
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

void ParticleField::markDrawn(const QRect &devicePixels) {
    const QRect r = devicePixels.intersected(m_buffer.rect());
    if (r.isEmpty())
        return;
    const int left = m_columnOf[size_t(r.left())], right = m_columnOf[size_t(r.right())];
    for (int ty = m_rowOf[size_t(r.top())]; ty <= m_rowOf[size_t(r.bottom())]; ++ty)
        std::fill_n(&m_tileDrawn[size_t(ty) * m_tilesX + left], right - left + 1, m_frames);
}

QRegion ParticleField::changedTiles() const {
    // The frame just drawn (m_frames - 1) veiled the tiles drawn in the `settle` frames before it
    // and drew into some more. For the window these are gathered into blocks of kBlock × kBlock
    // tiles, and runs of blocks, row by row, are already the banded rectangles that a region is
    // made of: every rectangle is one more for the window system to put on the screen, which costs
    // more than copying a few more pixels.
    static const int settle = veilsToSettle();
    const int frame = m_frames - 1;
    const int blocksX = (m_tilesX + kBlock - 1) / kBlock;
    const int blockSize = kBlock * kTile;
    std::vector<char> changed(static_cast<size_t>(blocksX));
    std::vector<QRect> rects;
    for (int by = 0; by * kBlock < m_tilesY; ++by) {
        std::fill(changed.begin(), changed.end(), 0);
        for (int ty = by * kBlock; ty < std::min(m_tilesY, (by + 1) * kBlock); ++ty) {
            const int *row = &m_tileDrawn[size_t(ty) * m_tilesX];
            for (int tx = 0; tx < m_tilesX; ++tx)
                if (frame - row[tx] <= settle)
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

void ParticleField::applyVeil() {
    // The veil fades every pixel towards the background, but a pixel that nothing has drawn into
    // for veilsToSettle() frames has reached a value that the veil leaves unchanged. So only the
    // tiles drawn into since then are veiled: the same picture, and most of the field is skipped.
    // The blend is the raster engine's source-over of a solid colour, done here over the runs of
    // tiles without a painter.
    static const int settle = veilsToSettle();
    const quint32 veil = veilColour();
    const quint32 keep = 255 - qAlpha(veil);
    uchar *bits = m_buffer.bits();
    const qsizetype stride = m_buffer.bytesPerLine();
    for (int ty = 0; ty < m_tilesY; ++ty) {
        const int *row = &m_tileDrawn[size_t(ty) * m_tilesX];
        for (int tx = 0; tx < m_tilesX;) {
            if (m_frames - row[tx] > settle) {
                ++tx;
                continue;
            }
            const int first = tx;
            while (tx < m_tilesX && m_frames - row[tx] <= settle)
                ++tx;
            const int x0 = m_columnEdge[size_t(first)], x1 = m_columnEdge[size_t(tx)];
            for (int y = m_rowEdge[size_t(ty)]; y < m_rowEdge[size_t(ty) + 1]; ++y)
                veilLine(reinterpret_cast<quint32 *>(bits + y * stride) + x0, x1 - x0, veil, keep);
        }
    }
}

void ParticleField::drawRing(int index) {
    // The shape bounded by the arc from the rotation to rotation + 1.5 pi and its chord is the
    // ring's disc cut by the chord's line: the part on the side of the centre. So the disc image
    // is blended row by row over that side, with the line's edge antialiased by the distance of
    // each pixel centre from it. (A path fill with the antialiasing rasterizer costs ten times more.)
    const Ring &ring = m_rings[index];
    const QImage &disc = ringImage(index);
    const int size = disc.width();
    const double cx = m_size.width() * m_ratio / 2, cy = m_size.height() * m_ratio / 2;
    const double r = ring.radius * m_ratio;
    const int left = int(std::lround(cx - r)), top = int(std::lround(cy - r));
    const double a0 = ring.rotation, a1 = ring.rotation + 1.5 * M_PI;
    const double mx = cx + r * (std::cos(a0) + std::cos(a1)) / 2, my = cy + r * (std::sin(a0) + std::sin(a1)) / 2;
    // Unit normal of the chord, towards the centre.
    const double length = std::hypot(cx - mx, cy - my);
    const double nx = (cx - mx) / length, ny = (cy - my) / length;
    const int width = m_buffer.width(), height = m_buffer.height();
    markDrawn(QRect(left, top, size, size));
    uchar *bits = m_buffer.bits();
    const qsizetype stride = m_buffer.bytesPerLine();
    for (int y = std::max(top, 0); y < std::min(top + size, height); ++y) {
        const double py = y + 0.5;
        const double dy = py - cy;
        if (std::abs(dy) >= r)
            continue;
        // Only the pixels of the disc at this row, and none that lies wholly beyond the chord.
        const double half = std::sqrt(r * r - dy * dy);
        int x0 = std::max({left, 0, int(std::floor(cx - half))});
        int x1 = std::min({left + size, width, int(std::ceil(cx + half))});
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
        auto *line = reinterpret_cast<quint32 *>(bits + y * stride);
        const auto *source = reinterpret_cast<const quint32 *>(disc.constScanLine(y - top)) - left;
        const auto inside = [&](int from, int to) { overLine(line + from, source + from, to - from); };
        const auto edge = [&](int from, int to) {
            double distance = rowDistance + (from + 0.5 - mx) * nx;
            for (int x = from; x < to; ++x, distance += nx)
                if (distance > -0.5)
                    line[x] =
                        over(line[x], byteMul(source[x], quint32(std::lround(std::min(distance + 0.5, 1.0) * 255))));
        };
        if (std::abs(nx) <= 1e-9) {
            edge(x0, x1);
        } else {
            // Where the distance from the line reaches half a pixel, the pixels are wholly inside.
            const double whole = mx + (0.5 - rowDistance) / nx - 0.5;
            if (nx > 0) {
                const int from = std::clamp(int(std::ceil(whole)), x0, std::max(x0, x1));
                edge(x0, from);
                inside(from, x1);
            } else {
                const int to = std::clamp(int(std::floor(whole)) + 1, x0, std::max(x0, x1));
                inside(x0, to);
                edge(to, x1);
            }
        }
    }
}

void ParticleField::renderFrame(qint64 nowMs) {
    if (!m_created || m_buffer.isNull())
        return;
    const float w = m_size.width(), h = m_size.height();
    // The veil: earlier frames fade out slowly into the background colour.
    applyVeil();
    for (int i = 0; i < m_rings.size(); ++i) {
        drawRing(i);
        m_rings[i].rotation += m_rings[i].speed;
    }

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

    QPainter painter(&m_buffer);
    const double t = double(nowMs);
    for (const Particle &p : m_particles) {
        float alpha = p.opacity;
        if (m_twinkleActive && p.twinkles) {
            const double phase = t * p.twinkleSpeed;
            alpha *= float(0.5 + 0.5 * (p.sine ? std::sin(phase) : std::cos(phase)));
        }
        if (alpha <= 0.004f)
            continue;
        const QImage &image = sprite(p.hue, p.size);
        const qreal half = image.width() / (2 * m_ratio);
        painter.setOpacity(alpha);
        painter.drawImage(QPointF(p.x - half, p.y - half), image);
        markDrawn(QRectF((p.x - half) * m_ratio, (p.y - half) * m_ratio, image.width(), image.height())
                      .toAlignedRect()
                      .adjusted(-1, -1, 1, 1));
    }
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
    }
    QPainter painter(this);
    if (m_buffer.isNull() || m_frames == 0) {
        // Until the first frame: the page's gradient.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, theme::fieldTop);
        gradient.setColorAt(1, theme::fieldBottom);
        painter.fillRect(rect(), gradient);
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
