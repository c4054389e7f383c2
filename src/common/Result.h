#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace kv20 {

// The error side of an operation that can fail. Device and storage operations report failures
// as values so that nothing is ever thrown across the event loop.
struct Failure {
    QString message;
};

template <typename T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_value(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return ok(); }
    const T &value() const { return std::get<T>(m_value); }
    T &value() { return std::get<T>(m_value); }
    const T &operator*() const { return value(); }
    const T *operator->() const { return &value(); }
    QString error() const { return ok() ? QString() : std::get<Failure>(m_value).message; }

private:
    std::variant<T, Failure> m_value;
};

struct Done {};
using Status = Result<Done>;

inline Status success() { return Status(Done{}); }

} // namespace kv20
