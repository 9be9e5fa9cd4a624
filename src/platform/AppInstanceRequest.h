#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

// What a later launch asks of the running copy: come forward, or open "quobix:" URLs. Over
// D-Bus it becomes Activate or Open; over the local socket it travels as one JSON line,
// {"activate":true} or {"open":[…]}.
struct AppInstanceRequest {
    QStringList urls; // empty: a plain activation

    // A line longer than this is not a request but an attack or a bug; the server hangs up.
    static constexpr qsizetype maxLineLength = 64 * 1024;

    // The request of a launch with these command-line arguments: its "quobix:" URLs (the
    // scheme compared without case), else an activation.
    static AppInstanceRequest fromArguments(const QStringList& arguments);

    // One compact JSON line, the newline included.
    QByteArray toLine() const;
    // Parses a line without its newline; nullopt for anything that is not a well-formed request.
    static std::optional<AppInstanceRequest> fromLine(const QByteArray& line);
};
