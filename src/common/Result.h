#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace kv20 {

// The error side of an operation that can fail. Device and storage operations report failures
// as values so that nothing is ever thrown across the event loop. Callers that act differently on
// different failures look at the kind, never at the words of the message.
struct Failure {
    enum class Kind {
        Device,    // the device, the host's facility for it or the store failed
        Refused,   // the request was refused before anything was done (bad input, out of range)
        Cancelled, // the user backed out
    };

    QString message;
    Kind kind = Kind::Device;

    static Failure refused(QString message) { return {std::move(message), Kind::Refused}; }
    static Failure cancelled(QString message) { return {std::move(message), Kind::Cancelled}; }
};

template <typename T> class Result {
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
    // The failure as it came, kind included, to hand on from a result of another type.
    Failure failure() const { return ok() ? Failure{} : std::get<Failure>(m_value); }
    bool failedAs(Failure::Kind kind) const { return !ok() && std::get<Failure>(m_value).kind == kind; }

private:
    std::variant<T, Failure> m_value;
};

struct Done {};
using Status = Result<Done>;

inline Status success() {
    return Status(Done{});
}

} // namespace kv20
