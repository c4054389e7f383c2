#pragma once

// Runs a task to completion from a test, in a local event loop.
#include <QCoroTask>

#include <optional>

namespace kv20::test {

// Works for results without a default constructor (Result<T>) too.
template <typename T> T await(QCoro::Task<T> &&task) {
    std::optional<T> result;
    QCoro::waitFor([](QCoro::Task<T> t, std::optional<T> &out) -> QCoro::Task<> {
        out.emplace(co_await t);
    }(std::move(task), result));
    return std::move(*result);
}
inline void await(QCoro::Task<> &&task) {
    QCoro::waitFor(std::move(task));
}

} // namespace kv20::test
