#pragma once

#include "record-ui/Lesson.h"
#include "record-ui/PanelSnaps.h"
#include "recording/RecordTarget.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

// What the recording and lesson routes keep between their steps: the flags the route's state
// is read from, where a recording goes when it ends, the last target (for "record more"), the
// lesson under way, the snap rectangles of the last window asked, and the tray's clock.
struct RecordingState {
    // A pause, resume, stop, restart or discard step runs.
    bool busy = false;
    // The countdown shown is this route's (the screenshot routes share the countdown).
    bool counting = false;
    // From the countdown's end until the recorder runs or has failed to start.
    bool starting = false;
    // From a stop, or a stream's death being told, until the after-recording actions ran.
    bool finishing = false;
    // The recorder runs a recording this route started and has not ended: when the recorder
    // stops having it meanwhile, its stream died and the recorder is finishing it.
    bool live = false;
    // An area or a window is being picked for a recording.
    bool selecting = false;
    bool picking = false;
    bool toEditor = false;
    bool toProject = false;
    std::optional<RecordTarget> lastTarget;
    std::optional<Lesson> lesson;
    std::optional<std::pair<std::uint32_t, PanelSnaps>> snapCache;
    // The sound sources of the running recording that failed (true: the microphone, false: the
    // computer's sound), each with its reason.
    std::map<bool, QString> failedSources;
    // Gathers the sources that fail together into one notice.
    QPointer<QTimer> soundNotice;
    QPointer<QTimer> clock;
    // «Собираю запись…» again while a stop is still being finished.
    QPointer<QTimer> finishingNotice;
    // The tray's click while the recording interface shows: it stops the recording.
    QMetaObject::Connection trayClick;
};
