#include "ui/home/ParticleField.h"

#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace kv20 {

Q_DECLARE_LOGGING_CATEGORY(lcHome)

namespace {
constexpr int kHueBuckets = 120;  // 3 degrees: finer steps cannot be told apart in these pale tints
constexpr int kSizeBuckets = 16;  // sizes 1..5 logical px in quarter steps

QColor hsla(float hue, float saturation, float lightness, float alpha) {
    QColor c = QColor::fromHslF(std::fmod(hue, 360.f) / 360.f, saturation, lightness);
    c.setAlphaF(alpha);
    return c;
}
} // namespace

ParticleField::ParticleField(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_lastGlobalPointer = QCursor::pos();
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ParticleField::tick);
    m_clock.start();
    m_lastPointerMove = QDateTime::currentMSecsSinceEpoch();
}

void ParticleField::create(QSize size, qreal ratio) {
    m_size = size;
    m_ratio = ratio > 0 ? ratio : 1.0;
    m_buffer = QImage(size * m_ratio, QImage::Format_RGB32);
    m_buffer.setDevicePixelRatio(m_ratio);
    m_buffer.fill(QColor(0, 4, 40));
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
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(pixels / 2.0, pixels / 2.0);
    QRadialGradient gradient(centre, radius * m_ratio);
    const QColor tint = hsla((hueIndex + 0.5f) * 360.f / kHueBuckets, 1.f, 0.9f, 1.f);
    gradient.setColorAt(0, tint);
    QColor clear = tint;
    clear.setAlpha(0);
    gradient.setColorAt(1, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(centre, radius * m_ratio, radius * m_ratio);
    p.end();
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
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(image.rect(), gradient);
        p.end();
    }
    return image;
}

void ParticleField::renderFrame(qint64 nowMs) {
    if (!m_created || m_buffer.isNull())
        return;
    const float w = m_size.width(), h = m_size.height();
    QPainter painter(&m_buffer);
    // The veil: earlier frames fade out slowly into the background colour.
    painter.fillRect(QRectF(0, 0, w, h), QColor(0, 4, 40, 26));

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre(w / 2, h / 2);
    for (int i = 0; i < m_rings.size(); ++i) {
        Ring &ring = m_rings[i];
        // An arc of 1.5 pi from the ring's rotation, clockwise on screen, closed by its chord.
        const QRectF box(centre.x() - ring.radius, centre.y() - ring.radius, 2 * ring.radius, 2 * ring.radius);
        QPainterPath chord;
        chord.arcMoveTo(box, -qRadiansToDegrees(ring.rotation));
        chord.arcTo(box, -qRadiansToDegrees(ring.rotation), -270.0);
        chord.closeSubpath();
        QBrush brush(ringImage(i));
        QTransform toBox;
        toBox.translate(box.left(), box.top());
        toBox.scale(1 / m_ratio, 1 / m_ratio);
        brush.setTransform(toBox);
        painter.fillPath(chord, brush);
        ring.rotation += ring.speed;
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

    painter.setRenderHint(QPainter::Antialiasing, false);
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
    }
    ++m_frames;
}

void ParticleField::setPointer(QPointF position, qint64 nowMs) {
    m_pointer = position;
    m_lastPointerMove = nowMs;
}

void ParticleField::paintEvent(QPaintEvent *) {
    if (!m_painted) {
        m_painted = true;
        qCDebug(lcHome) << "home page first painted";
    }
    QPainter painter(this);
    if (m_buffer.isNull() || m_frames == 0) {
        // Until the first frame: the page's gradient.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor("#000428"));
        gradient.setColorAt(1, QColor("#004e92"));
        painter.fillRect(rect(), gradient);
        return;
    }
    painter.drawImage(0, 0, m_buffer);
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
    if (visible && !m_timer.isActive()) {
        const qreal hz = (top->windowHandle() && top->windowHandle()->screen())
                             ? top->windowHandle()->screen()->refreshRate()
                             : 60.0;
        m_timer.start(std::max(4, int(1000.0 / (hz > 1 ? hz : 60.0))));
    } else if (!visible && m_timer.isActive()) {
        m_timer.stop();
    }
}

void ParticleField::tick() {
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
    renderFrame(now);
    update();
}

} // namespace kv20
