#pragma once

#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace kv20 {

// A one-shot value that a callback fills in and a coroutine awaits. The first `resolve` wins;
// later ones are ignored, which is what a reply racing a time-out needs.
//
// A producer that can drop its callback without calling it (a device object deleted with work
// still queued, a queue or a report state released with its device) holds a Resolver rather than
// a copy. When the last Resolver of a Completion made by `abandonedAs` goes away unresolved, the
// waiter is resumed there and then with that value: nothing could resolve it any more, and a
// coroutine left suspended would keep its frame, and the frames of everyone awaiting it, for ever.
template <typename T> class Completion {
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
        std::optional<T> abandoned;
        int resolvers = 0;
    };

    static bool settle(State &state, T value) {
        if (state.value)
            return false;
        state.value = std::move(value);
        if (auto waiter = std::exchange(state.waiter, nullptr))
            waiter.resume();
        return true;
    }

    // Shared by the copies of one Resolver; counts towards the state's resolvers while it lives.
    struct Hold {
        explicit Hold(std::shared_ptr<State> s) : state(std::move(s)) { ++state->resolvers; }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold() {
            if (--state->resolvers == 0 && state->abandoned && !state->value)
                settle(*state, std::move(*state->abandoned));
        }
        std::shared_ptr<State> state;
    };

public:
    class Resolver {
    public:
        bool resolve(T value) const { return settle(*m_hold->state, std::move(value)); }
        bool isResolved() const { return m_hold->state->value.has_value(); }

    private:
        friend class Completion;
        explicit Resolver(std::shared_ptr<Hold> hold) : m_hold(std::move(hold)) {}
        std::shared_ptr<Hold> m_hold;
    };

    Completion() : m_state(std::make_shared<State>()) {}

    // A completion whose waiter gets `value` once every Resolver is gone without resolving it.
    static Completion abandonedAs(T value) {
        Completion completion;
        completion.m_state->abandoned = std::move(value);
        return completion;
    }

    Resolver resolver() const { return Resolver(std::make_shared<Hold>(m_state)); }

    bool resolve(T value) const { return settle(*m_state, std::move(value)); }

    bool isResolved() const { return m_state->value.has_value(); }

    // Resolves with `fallback` after `ms` milliseconds unless something else resolved it first.
    // The timer is a resolver: Qt deletes a timer that never fired with the event dispatcher, so
    // a waiter left at the end of the program is still resumed, with the abandoned value.
    void resolveAfter(int ms, T fallback) const {
        QTimer::singleShot(ms, [resolver = resolver(), fallback = std::move(fallback)]() mutable {
            resolver.resolve(std::move(fallback));
        });
    }

    bool await_ready() const noexcept { return m_state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { m_state->waiter = handle; }
    T await_resume() const { return *m_state->value; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace kv20
