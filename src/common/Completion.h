#pragma once

#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace kv20 {

// A one-shot value that a callback fills in and a coroutine awaits. The first `resolve` wins;
// later ones are ignored, which is what a reply racing a time-out needs.
template <typename T> class Completion {
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

public:
    Completion() : m_state(std::make_shared<State>()) {}

    bool resolve(T value) const {
        if (m_state->value)
            return false;
        m_state->value = std::move(value);
        if (auto waiter = std::exchange(m_state->waiter, nullptr))
            waiter.resume();
        return true;
    }

    bool isResolved() const { return m_state->value.has_value(); }

    // Resolves with `fallback` after `ms` milliseconds unless something else resolved it first.
    void resolveAfter(int ms, T fallback) const {
        QTimer::singleShot(ms, [state = std::weak_ptr<State>(m_state), fallback = std::move(fallback)]() mutable {
            if (auto s = state.lock())
                Completion(std::move(s)).resolve(std::move(fallback));
        });
    }

    bool await_ready() const noexcept { return m_state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { m_state->waiter = handle; }
    T await_resume() const { return *m_state->value; }

private:
    explicit Completion(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

} // namespace kv20
