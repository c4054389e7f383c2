#pragma once

#include "common/TimerSource.h"

#include <QtGlobal>

#include <memory>

namespace kv20::test {

// Timers on a clock that moves only when the test says so. advance() fires every timer that falls
// due on the way, earliest first, each at its own moment; a timer started by a firing one fires in
// the same advance when it falls due within it.
class ManualTimers : public TimerSource {
public:
    ManualTimers();
    ~ManualTimers() override;

    std::unique_ptr<OneShot> oneShot(std::function<void()> onTimeout) override;
    void advance(int ms);
    qint64 now() const { return m_now; }
    bool anyActive() const;

    struct Entry;

private:
    qint64 m_now = 0;
    std::shared_ptr<QList<Entry *>> m_entries;
};

} // namespace kv20::test
