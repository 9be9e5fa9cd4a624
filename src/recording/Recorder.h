#pragma once

#include "recording/CursorLog.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The screen recorder. Until screen recording arrives in this build it never records: no
// stream runs and nothing is paused.
class Recorder : public QObject {
    Q_OBJECT
public:
    Recorder() = default;

    // A stream is running (recording or paused).
    virtual bool hasStream() const { return false; }
    virtual bool isPaused() const { return false; }

    // A recording ended without a stop command: the file so far (if any), the seconds
    // recorded and the cursor log (if any).
    std::function<void(std::optional<QString> file, double seconds, std::optional<CursorLog> log)> onInterrupted;
};
