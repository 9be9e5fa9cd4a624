#pragma once

#include "app/base/Result.h"
#include "cloud/CloudError.h"

#include <optional>
#include <utility>
#include <variant>

// What an operation of the service client gives: its value, an error of the service
// (CloudError, which callers tell apart by kind), or a failure on this computer (an unusable
// "server" preference, an unreadable recording, a keyring that cannot be reached), which
// carries only its message.
template <class T = std::monostate>
class CloudResult {
public:
    CloudResult(T value)
        : state(std::move(value))
    {
    }
    CloudResult(CloudError error)
        : state(std::move(error))
    {
    }
    CloudResult(Failure failure)
        : state(std::move(failure))
    {
    }

    bool ok() const { return std::holds_alternative<T>(state); }
    const T& value() const { return std::get<T>(state); }

    // The service error; none for a success and for a failure on this computer.
    std::optional<CloudError> error() const
    {
        if (const auto* error = std::get_if<CloudError>(&state))
            return *error;
        return std::nullopt;
    }
    bool is(CloudError::Kind kind) const
    {
        const auto* error = std::get_if<CloudError>(&state);
        return error && error->kind() == kind;
    }

    // The text to show for a failure; empty for a success.
    QString message() const
    {
        if (const auto* error = std::get_if<CloudError>(&state))
            return error->message();
        if (const auto* failure = std::get_if<Failure>(&state))
            return failure->message;
        return {};
    }

    // The same failure for another value type. Only for results that are not ok.
    template <class U>
    CloudResult<U> failed() const
    {
        if (const auto* error = std::get_if<CloudError>(&state))
            return *error;
        return std::get<Failure>(state);
    }

private:
    std::variant<T, CloudError, Failure> state;
};
