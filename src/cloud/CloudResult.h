#pragma once

#include "app/base/Result.h"
#include "cloud/CloudError.h"

#include <optional>
#include <variant>

// Why an operation of the service client failed: an error of the service (CloudError, which
// callers tell apart by kind), or a failure on this computer (an unusable "server" preference,
// an unreadable recording, a keyring that cannot be reached), which carries only its message.
class CloudFailure {
public:
    CloudFailure(CloudError error)
        : why(std::move(error))
    {
    }
    CloudFailure(Failure failure)
        : why(std::move(failure))
    {
    }

    // The service error; none for a failure on this computer.
    std::optional<CloudError> cloudError() const
    {
        if (const auto* error = std::get_if<CloudError>(&why))
            return *error;
        return std::nullopt;
    }
    bool is(CloudError::Kind kind) const
    {
        const auto* error = std::get_if<CloudError>(&why);
        return error && error->kind() == kind;
    }
    // The text to show.
    QString message() const
    {
        if (const auto* error = std::get_if<CloudError>(&why))
            return error->message();
        return std::get<Failure>(why).message;
    }

private:
    std::variant<CloudError, Failure> why;
};

// What an operation of the service client gives.
template <class T = std::monostate>
using CloudResult = Result<T, CloudFailure>;
