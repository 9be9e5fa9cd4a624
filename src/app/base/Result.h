#pragma once

#include <QString>

#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>

// A failure the user can read: a short Russian sentence.
struct Failure {
    QString message;
};

// The value of a fallible call, or the error that prevented it. `E` is the call's own error
// type; `Failure` where a message is all there is. Anything that converts to `E` (but not to
// `T`) converts to a failed result, so a function can return one of its error's cases directly.
template <class T, class E = Failure>
class Result {
public:
    using Value = T;
    using Error = E;

    Result(T value)
        : state(std::in_place_index<0>, std::move(value))
    {
    }
    Result(E error)
        : state(std::in_place_index<1>, std::move(error))
    {
    }
    template <class X>
    requires(!std::is_convertible_v<X, T> && !std::is_same_v<std::decay_t<X>, E> && std::is_convertible_v<X, E>)
        Result(X&& error)
        : state(std::in_place_index<1>, E(std::forward<X>(error)))
    {
    }
    // A result not filled in yet (a slot waiting for its task) holds the error's default.
    Result() requires std::default_initializable<E> : state(std::in_place_index<1>) {}

    bool ok() const { return state.index() == 0; }
    const T& value() const& { return std::get<0>(state); }
    T& value() & { return std::get<0>(state); }
    T&& value() && { return std::get<0>(std::move(state)); }
    // Only for a result that is not ok().
    const E& error() const { return std::get<1>(state); }

    // The same error for another value type; only for a result that is not ok().
    template <class U>
    Result<U, E> failed() const
    {
        return Result<U, E>(error());
    }

private:
    std::variant<T, E> state;
};
