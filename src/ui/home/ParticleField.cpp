#include "ui/home/ParticleField.h"

#include "common/StartupMarks.h"
#include "ui/common/Theme.h"
#include "ui/common/WindowImage.h"

#include <QDateTime>
#include <QEvent>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace kv20 {

Q_DECLARE_LOGGING_CATEGORY(lcHome)

ParticleField::ParticleField(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ParticleField::tick);
    m_clock.start();
    // The pointer counts as resting from the moment the field is made.
    m_simulation.setPointer(QPointF(0, 0), QDateTime::currentMSecsSinceEpoch());
}

void ParticleField::create(QSize size, qreal ratio) {
    m_compositor.create(size, ratio);
    m_simulation.create(size);
    m_repaintAll = true;
    m_created = true;
    qCDebug(lcHome) << "field created at" << size << "ratio" << m_compositor.devicePixelRatio();
}

void ParticleField::renderFrame(qint64 nowMs) {
    if (!m_created)
        return;
    // The frame shows the rings where they stood before it and the particles where it moves them.
    m_simulation.moveParticles(nowMs);
    m_compositor.render(m_simulation, nowMs);
    m_simulation.turnRings();
}

void ParticleField::advance(qint64 nowMs) {
    renderFrame(nowMs);
    if (!m_created || framesDrawn() == 0)
        return;
    // After a re-creation the whole widget, else only the tiles the frame changed.
    m_changed = m_repaintAll ? QRegion(rect()) : m_compositor.changedTiles();
    m_repaintAll = false;
    update(m_changed);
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
    if (!m_compositor.hasFrame()) {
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
    const qreal ratio = m_compositor.devicePixelRatio();
    // Into the window's image the parts asked for are copied row by row, pixel for pixel.
    if (const std::optional<WindowImage> target = windowImage(painter, ratio)) {
        const QRect field(target->origin, size() * ratio);
        for (const QRect &r : target->area.intersected(field))
            m_compositor.copyInto(target->image->bits(), target->image->bytesPerLine(), r.translated(-target->origin),
                                  target->origin);
        countShownFrame();
        return;
    }
    const QImage frame = m_compositor.buffer();
    // Only the parts asked for are copied: a rectangle whose edges fall on whole device pixels on
    // its own, pixel for pixel. Should any not (at some fractional ratios), the whole buffer is drawn
    // through the region, which the painter already has as its clip.
    const auto whole = [ratio](int logical) {
        const double device = logical * ratio;
        return std::abs(device - std::round(device)) < 1e-9;
    };
    const QRegion &region = event->region();
    if (std::all_of(region.begin(), region.end(), [&whole](const QRect &r) {
            return whole(r.x()) && whole(r.y()) && whole(r.width()) && whole(r.height());
        })) {
        for (const QRect &r : region)
            painter.drawImage(QRectF(r), frame,
                              QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    } else {
        painter.drawImage(0, 0, frame);
    }
    countShownFrame();
}

void ParticleField::countShownFrame() {
    if (framesDrawn() != m_shownFrame) {
        m_shownFrame = framesDrawn();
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
        // The native window says whether anything of it can be seen (an unmapped window cannot),
        // and sees every movement of the pointer over the window, also over the cards in front of
        // the field, before any widget does.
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
    case QEvent::MouseMove:
    case QEvent::TouchUpdate:
        // The pointer, or the first finger of a touch, moved over the window.
        if (window() && watched == window()->windowHandle()) {
            auto *moved = static_cast<QPointerEvent *>(event);
            if (moved->pointCount() > 0)
                setPointer(mapFrom(window(), moved->point(0).position()), QDateTime::currentMSecsSinceEpoch());
        }
        break;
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
    // A move to a screen with another pixel ratio re-creates the field at the new resolution.
    if (!qFuzzyCompare(devicePixelRatioF(), m_compositor.devicePixelRatio()) && width() > 0 && height() > 0)
        create(size(), devicePixelRatioF());
    advance(now);
}

} // namespace kv20
