#include "video/GainCurve.h"

#include <algorithm>
#include <cmath>

GainCurve::GainCurve(QList<Part> parts)
    : partList(std::move(parts))
{
}

bool GainCurve::changesSound() const
{
    return std::any_of(partList.begin(), partList.end(), [](const Part& p) { return !(p.gain == 1.0f); });
}

void GainCurve::prepare(double sampleRateHz, bool floatSamples)
{
    sampleRate = sampleRateHz > 0 ? sampleRateHz : 44100;
    isFloat = floatSamples;
}

void GainCurve::process(const QList<AudioTapBuffer>& buffers, int frames, std::optional<double> startSec)
{
    if (!isFloat)
        return;
    const int n = frames;
    const double t0 = startSec ? *startSec : lastEnd;
    lastEnd = t0 + n / sampleRate;

    int t = 0;
    while (t < n) {
        const double time = t / sampleRate + t0;
        float gain = 1;
        int runEnd = n;
        const auto part
            = std::find_if(partList.begin(), partList.end(), [time](const Part& p) { return time < p.end; });
        if (part != partList.end()) {
            double border = part->end;
            if (time >= part->start)
                gain = part->gain;
            else
                border = part->start;
            const double borderFrame = std::ceil(sampleRate * (border - t0));
            runEnd = int(std::min<double>(std::max<double>(borderFrame, t + 1), n));
        }
        if (gain != 1.0f) {
            for (const AudioTapBuffer& buffer : buffers) {
                if (!buffer.data)
                    continue;
                auto* samples = static_cast<float*>(buffer.data);
                const qsizetype channels = std::max(buffer.channels, 1);
                const qsizetype from = qsizetype(t) * channels;
                const qsizetype to = std::min(qsizetype(runEnd) * channels, buffer.byteSize / qsizetype(sizeof(float)));
                for (qsizetype i = from; i < to; ++i)
                    samples[i] *= gain;
                if (gain > 1) {
                    for (qsizetype i = from; i < to; ++i)
                        samples[i] = std::clamp(samples[i], -1.0f, 1.0f);
                }
            }
        }
        t = runEnd;
    }
}
