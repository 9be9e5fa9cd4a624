#pragma once

#include <QPoint>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class AudioCapture;

// Watches a played flash-and-beep clip from outside the player, as a viewer would: the sound
// the headless desktop's speakers play (their monitor, every block stamped with the monotonic
// clock) and one pixel of the screen read from the X server every 2 ms, so both sides are
// measured where they come out. Times are MonotonicClock microseconds.
class AvSyncProbe {
public:
    AvSyncProbe();
    ~AvSyncProbe();

    // Starts listening to `monitor` and, unless `pixel` is null, watching the pixel at
    // `pixel` (root coordinates). Empty on success, else why not.
    QString start(const QString& monitor, QPoint pixel = {});
    // For a picture watched from inside the player: whether the picture painted at `us` is
    // bright. Any thread.
    void notePicture(std::int64_t us, bool bright);
    void stop();

    // When a beep began (a 1 kHz tone after at least 300 ms of quiet) and when the pixel
    // turned bright, in the order heard or seen.
    std::vector<std::int64_t> beeps() const;
    std::vector<std::int64_t> flashes() const;
    // The sound heard so far, mono, and the time of its first sample.
    std::vector<float> sound(std::int64_t* firstUs) const;

    // Each beep paired with the nearest flash (beep time minus flash time, in ms); beeps with
    // no flash within half a second are left out. Flashes before `sinceUs` are not onsets: a
    // bright still picture shown before the play began is not the flash of its first beep.
    struct Offsets {
        int beeps = 0;
        int flashes = 0;
        std::vector<double> offsetsMs;
        double medianAbsMs() const;
        double worstAbsMs() const;
    };
    Offsets offsets(std::int64_t sinceUs = 0) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<AudioCapture> m_capture;
    std::thread m_watcher;
};

// A clip for the probe: a black picture that is white for the first 100 ms of every whole
// second, and a 1 kHz tone of amplitude 0.5 during the same 100 ms; under it, when `hum` > 0,
// a steady 200 Hz tone of that amplitude, so that a gap in the sound shows. `size` "WxH".
// Made with ffmpeg (H.264 and AAC in MP4); empty on success, else ffmpeg's complaint.
QString makeFlashBeepClip(const QString& path, double seconds, const QString& size, int fps, double hum = 0);

// The gaps in the speakers' sound longer than `shortestMs` (the sound below 0.005 RMS in
// windows of 5 ms), as pairs of MonotonicClock microseconds.
std::vector<std::pair<std::int64_t, std::int64_t>> soundGaps(const AvSyncProbe& probe, int shortestMs);
