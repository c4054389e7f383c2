/*
 * Backs the one-shot timer interface with QTimer, so a callback needs a running event loop in its
 * thread. Callers of system() share one source.
 */
#include "common/TimerSource.h"

#include <QTimer>

namespace kv20 {

namespace {

class QtOneShot : public OneShot {
public:
    explicit QtOneShot(std::function<void()> onTimeout) {
        m_timer.setSingleShot(true);
        // The timer is its own context object, so the connection and the callback end with it.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(onTimeout));
    }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class EventLoopTimers : public TimerSource {
public:
    std::unique_ptr<OneShot> oneShot(std::function<void()> onTimeout) override {
        return std::make_unique<QtOneShot>(std::move(onTimeout));
    }
};

} // namespace

TimerSource &TimerSource::system() {
    static EventLoopTimers timers;
    return timers;
}

} // namespace kv20
