#pragma once

#include <QByteArrayView>

#include <functional>
#include <mutex>
#include <span>

// The one process-wide sound level (0 to 1) that every capture path feeds and every level view
// reads. Feeding is safe from any thread, several at once; the lock is held only for the
// comparison and the two stores of a merge, never across the arithmetic.
class AudioMeter {
public:
    // How the samples of a buffer are laid out. Only 32-bit float and 16-bit signed integer
    // samples are metered; any other layout leaves the level untouched.
    struct Format {
        bool isFloat = true;
        int bitsPerChannel = 32;
    };

    struct Reading {
        float level = 0;
        double at = 0; // clock seconds of the last write; 0 means never, or reset
    };

    // `clock` gives monotonic seconds; the default is the steady clock, so the recorder's
    // sample timestamps and the meter share one time line.
    explicit AudioMeter(std::function<double()> clock = {});

    static AudioMeter& shared();
    // Seconds on the meter's clock.
    double now() const;

    // Meters one sample buffer made of one or more planes (channels interleaved or not; all are
    // pooled into one value) and merges its level into the reading: a level written less than
    // 0.05 s after the previous one keeps the louder of the two, a later one replaces it.
    void feed(Format format, std::span<const QByteArrayView> planes);
    void feed(Format format, QByteArrayView samples);
    // Level 0 at time 0. The recorder calls it before each stream set-up and when a recording
    // ends, the voice-note capture when it finishes, the microphone preview when it stops a
    // running session.
    void reset();
    // Level 0 at time 0, and what is fed from now until the next reset() is not metered: every
    // sound source of the recording has failed, and what a capture still hands on is silence
    // of its own making, which would hold the last level up.
    void silence();
    Reading reading() const;

    // The root mean square of all samples of all planes; negative when the format is not
    // metered or no plane holds a whole sample. Planes shorter than one sample are skipped.
    static float rms(Format format, std::span<const QByteArrayView> planes);
    // -50 dBFS and below reads 0, -25 dBFS 0.5, full scale 1.
    static float levelOf(float rms);

private:
    std::function<double()> m_clock;
    mutable std::mutex m_lock;
    Reading m_reading;
    bool m_silenced = false;
};
