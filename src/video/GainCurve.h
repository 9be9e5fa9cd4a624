#pragma once

#include "platform/media/AudioTap.h"

#include <QList>

// A gain that changes by time range on one audio track: piecewise constant, switching at part
// borders without a ramp. Scales only 32-bit float samples; other streams pass unchanged.
// Driven by the mixer on its thread, one buffer at a time.
class GainCurve : public AudioTap {
public:
    struct Part {
        double start = 0; // timeline seconds, inclusive
        double end = 0;   // timeline seconds, exclusive
        float gain = 1;   // linear: 1 unchanged, 0 silent
    };

    explicit GainCurve(QList<Part> parts);

    const QList<Part>& parts() const { return partList; }
    // Whether some part changes the sound (a gain that is not a number counts as a change).
    bool changesSound() const;

    void prepare(double sampleRateHz, bool isFloat) override;
    void process(const QList<AudioTapBuffer>& buffers, int frames, std::optional<double> startSec) override;

private:
    const QList<Part> partList;
    double sampleRate = 44100;
    bool isFloat = false;
    double lastEnd = 0; // where the previous buffer ended, for a buffer without a time
};
