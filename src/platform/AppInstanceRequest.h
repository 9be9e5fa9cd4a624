#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

// What a later launch asks of the running copy: come forward, open "quobix:" URLs, or run a
// desktop-entry action ("--action NAME", as the entry's quick list launches it). Over D-Bus
// it becomes Activate, Open or ActivateAction; over the local socket it travels as one JSON
// line, {"activate":true}, {"open":[…]} or {"action":"…"}.
struct AppInstanceRequest {
    QStringList urls; // empty: a plain activation
    QString action;   // an action id (lower-case letters and "-"); wins over URLs

    // A line longer than this is not a request but an attack or a bug; the server hangs up.
    static constexpr qsizetype maxLineLength = 64 * 1024;

    // The request of a launch with these command-line arguments: its "quobix:" URLs (the
    // scheme compared without case), else an activation.
    static AppInstanceRequest fromArguments(const QStringList& arguments);

    // Whether `name` has the form of an action id; anything else is not passed on.
    static bool isActionName(const QString& name);

    // One compact JSON line, the newline included.
    QByteArray toLine() const;
    // Parses a line without its newline; nullopt for anything that is not a well-formed request.
    static std::optional<AppInstanceRequest> fromLine(const QByteArray& line);
};
