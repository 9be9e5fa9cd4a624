#pragma once

#include "app/base/Result.h"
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

// Why there is no captured value: one of the two CaptureError cases, or the backend's own
// failure of the grab itself (GrabError), passed on unchanged. A default one, a slot whose task
// has not answered yet, reads as a failed grab.
class CaptureFailure {
public:
    CaptureFailure()
        : why(GrabError {QStringLiteral("no result")})
    {
    }
    CaptureFailure(CaptureError error)
        : why(error)
    {
    }
    CaptureFailure(GrabError error)
        : why(std::move(error))
    {
    }

    // The CaptureError case, when that is the failure.
    std::optional<CaptureError> captureError() const
    {
        if (const auto* error = std::get_if<CaptureError>(&why))
            return *error;
        return std::nullopt;
    }
    // The backend's failure, when that is the failure.
    const GrabError* grabError() const { return std::get_if<GrabError>(&why); }

private:
    std::variant<CaptureError, GrabError> why;
};

// A captured value, or why there is none.
template <class T>
using CaptureResult = Result<T, CaptureFailure>;
