/*
 * Simulates one-shot timers on a clock that only advance() moves. Each timer lists its entry with
 * the source, start() writes a due time into it, and advance() repeatedly picks the earliest due
 * entry, moves the clock there and runs its callback.
 */
#include "support/ManualTimers.h"

#include <QList>

namespace kv20::test {

struct ManualTimers::Entry {
    std::function<void()> onTimeout;
    qint64 due = -1; // -1: not armed
};

namespace {

class ManualOneShot : public OneShot {
public:
    ManualOneShot(const qint64 *now, std::shared_ptr<QList<ManualTimers::Entry *>> entries,
                  std::function<void()> onTimeout)
        : m_now(now), m_entries(std::move(entries)) {
        m_entry.onTimeout = std::move(onTimeout);
        m_entries->append(&m_entry);
    }
    ~ManualOneShot() override { m_entries->removeAll(&m_entry); }
    void start(int ms) override { m_entry.due = *m_now + qMax(ms, 0); }
    void stop() override { m_entry.due = -1; }
    bool isActive() const override { return m_entry.due >= 0; }

private:
    // Points into the ManualTimers, which must still exist when start() runs; the shared list may
    // outlive it.
    const qint64 *m_now;
    std::shared_ptr<QList<ManualTimers::Entry *>> m_entries;
    ManualTimers::Entry m_entry;
};

} // namespace

ManualTimers::ManualTimers() : m_entries(std::make_shared<QList<Entry *>>()) {}

ManualTimers::~ManualTimers() = default;

std::unique_ptr<OneShot> ManualTimers::oneShot(std::function<void()> onTimeout) {
    return std::make_unique<ManualOneShot>(&m_now, m_entries, std::move(onTimeout));
}

bool ManualTimers::anyActive() const {
    for (const Entry *entry : *m_entries)
        if (entry->due >= 0)
            return true;
    return false;
}

void ManualTimers::advance(int ms) {
    const qint64 end = m_now + ms;
    for (;;) {
        Entry *next = nullptr;
        // Scanned afresh after each callback, which may start or destroy timers; on equal due
        // times the timer created first wins.
        for (Entry *entry : *m_entries)
            if (entry->due >= 0 && entry->due <= end && (!next || entry->due < next->due))
                next = entry;
        if (!next)
            break;
        m_now = next->due;
        // Disarmed first so the callback can re-arm: due at 10, start(5) gives 15, still within
        // advance(20) from 0.
        next->due = -1;
        const std::function<void()> fire = next->onTimeout; // the owner may go while it runs
        fire();
    }
    m_now = end;
}

} // namespace kv20::test
