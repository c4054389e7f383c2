#pragma once

#include <functional>
#include <memory>

namespace kv20 {

// A one-shot timer: start() (re)arms it for `ms` from now, stop() disarms it.
class OneShot {
public:
    virtual ~OneShot() = default;
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Where a page's timers come from: the event loop's clock in the program, a clock that moves only
// when told in tests, so that a debounce is checked without waiting for it.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    // The timer calls onTimeout on the thread that created it; it never fires after destruction.
    virtual std::unique_ptr<OneShot> oneShot(std::function<void()> onTimeout) = 0;

    static TimerSource &system();
};

} // namespace kv20
