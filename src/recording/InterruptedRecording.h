#pragma once

#include "recording/CursorLog.h"

#include <QString>
#include <QStringList>

#include <optional>

// What is left of a recording that ended because its stream died, as the recorder hands it on.
struct InterruptedRecording {
    // The recording to hand on: the joined file; when the parts could not be joined, the last
    // part that plays; none when nothing plays.
    std::optional<QString> file;
    // The length of `file` in seconds (the time recorded when it cannot be read).
    double seconds = 0;
    // The cursor log, with "rec.autoZoom"; none when `file` lacks some of the parts (they
    // did not join, or some were left out), whose times the log still counts.
    std::optional<CursorLog> log;
    // Why the stream died, in Russian.
    QString reason;
    // The parts could not be joined: `file` is only one of them, and every part stays in the
    // recordings folder.
    bool partsKept = false;
    // Parts that could not be read: not in the joined file, left beside it under their names.
    QStringList leftOut;
};
