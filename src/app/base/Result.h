#pragma once

#include <QString>

#include <utility>
#include <variant>

// A failure the user can read: a short Russian sentence.
struct Failure {
    QString message;
};

// A value or the failure that prevented it.
template <class T>
class Result {
public:
    Result(T value)
        : state(std::move(value))
    {
    }
    Result(Failure failure)
        : state(std::move(failure))
    {
    }

    bool ok() const { return std::holds_alternative<T>(state); }
    const T& value() const { return std::get<T>(state); }
    const Failure& failure() const { return std::get<Failure>(state); }

private:
    std::variant<T, Failure> state;
};
