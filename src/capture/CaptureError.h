#pragma once

#include "platform/GrabError.h"

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// Why a capture could not start. Carries no text: the caller chooses the reaction.
enum class CaptureError {
    noPermission, // the list of windows and displays could not be had
    noDisplay,    // no screen or display to take the pixels from
};

// A captured value, or why there is none: one of the two CaptureError cases, or the
// backend's own failure of the grab itself (GrabError), passed on unchanged.
template <class T>
class CaptureResult {
public:
    CaptureResult(T value)
        : state(std::move(value))
    {
    }
    CaptureResult(CaptureError error)
        : state(error)
    {
    }
    CaptureResult(GrabError error)
        : state(std::move(error))
    {
    }
    // A result not filled in yet (a slot waiting for its task) reads as a failed grab.
    CaptureResult()
        : state(GrabError {QStringLiteral("no result")})
    {
    }

    bool ok() const { return std::holds_alternative<T>(state); }
    const T& value() const { return std::get<T>(state); }
    T& value() { return std::get<T>(state); }

    // The CaptureError case, when that is the failure.
    std::optional<CaptureError> captureError() const
    {
        if (const auto* error = std::get_if<CaptureError>(&state))
            return *error;
        return std::nullopt;
    }
    // The backend's failure, when that is the failure.
    const GrabError* grabError() const { return std::get_if<GrabError>(&state); }

    // The same failure for another value type; only for a result that is not ok().
    template <class U>
    CaptureResult<U> failure() const
    {
        if (const auto error = captureError())
            return *error;
        return *grabError();
    }

private:
    std::variant<T, CaptureError, GrabError> state;
};
