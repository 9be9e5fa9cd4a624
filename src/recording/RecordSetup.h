#pragma once

#include "app/base/Result.h"
#include "capture/ScreenLayout.h"
#include "capture/ShareableContent.h"
#include "platform/ScreenStream.h"
#include "recording/RecordError.h"
#include "recording/RecordTarget.h"

#include <QSet>
#include <QSize>
#include <QSizeF>

#include <optional>

// How one segment of a recording is set up, as plain functions of the target, the screens,
// the window list and the preference values, so each rule can be checked without a desktop.
namespace RecordSetup {

// The preference values a segment is set up with (read once, at the segment's start).
struct Prefs {
    long long fps = 30;       // "rec.fps"
    long long quality = 1080; // "rec.quality"
    double maxSide = 1920;    // RecSettings::maxSide() for it
    bool scale1x = false;     // "rec.scale1x"
    bool cursor = true;       // "rec.cursor"
    bool clicks = false;      // "rec.clicks"
    bool mono = false;        // "rec.mono"
    bool dnd = false;         // "rec.dnd"
    bool hideIcons = false;   // "shot.hideIcons"
    bool tracks = false;      // "rec.tracks"
    static Prefs current();   // main thread
};

// The pixel size for `points` at `scale`, capped by the quality: above scale 1 at 1080 or
// 1440 a longest side past `maxSide` is divided by a whole factor ⌈L ÷ 4096⌉ (up to 4096
// pixels stay sharp); otherwise scaled down to `maxSide` (never up). Each side rounded down
// to even, 2 at least. Exact where the scaled side is a whole number.
QSize fit(QSizeF points, double scale, long long quality, double maxSide);

// Frames per second and the encoder's queue: 1 below 2; the queue 5 up to 30, else 8.
// Values past what the grabber can do are held at 240.
int framesPerSecond(long long fps);
int queueDepth(long long fps);

// The scale of the screen with the largest overlap (the first screen on ties and when none
// overlaps); 2 without screens.
double scaleFor(const QRectF& desktop, const ScreenLayout& layout);

// Where the microphone goes.
struct MicRoute {
    bool intoStream = false;       // mixed into the segment's sound
    bool intoTrack = false;        // kept as a separate track
    std::optional<QString> device; // the source
};
// `device`: the microphone's source; none when there is no microphone, which then goes nowhere.
// `trackMade`: whether a separate track could be made when one was wanted.
MicRoute routeMicrophone(
    bool microphone, bool allowed, bool systemAudio, bool tracks, bool trackMade, const std::optional<QString>& device);
// Whether a separate track is wanted at all (then the caller tries to make one).
bool wantsTrack(bool microphone, bool allowed, bool systemAudio, bool tracks);

// The windows an area or screen recording leaves out: this process's own windows except the
// kept one (the key overlay), the desktop icons when they are hidden, and with "do not
// disturb" the notification bubbles.
QList<quint32> excludedWindows(const ShareableContent& content, const Prefs& prefs, std::optional<quint32> keep);
// `listed` (excludedWindows of the last window list) with every window of this process added
// that is not there yet, except the kept one: the process knows its windows from the moment
// they exist, long before the window manager lists them.
QList<quint32> withOwnWindows(QList<quint32> listed, const QSet<quint32>& own, std::optional<quint32> keep);

// A segment's stream settings, without the sound routing and the file.
struct Plan {
    ScreenStreamSettings stream;
    QSize outputSize; // what the cursor log is told: at 1× with "rec.scale1x"
};
// `hasCursorLog`: automatic zoom is on, so the capture keeps the screen's scale.
Result<Plan, RecordError> plan(const RecordTarget& target, const ShareableContent& content, const ScreenLayout& layout,
    const Prefs& prefs, bool hasCursorLog, std::optional<quint32> keyWindow);

} // namespace RecordSetup
