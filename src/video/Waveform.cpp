#include "video/Waveform.h"

#include "platform/media/AudioReader.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <cmath>

namespace Waveform {

std::vector<float> read(const QString& path, const QList<MediaStream>& tracks)
{
    // Each stream from the file's time 0, so streams that start late line up with the others.
    std::vector<float> mix;
    for (const MediaStream& track : tracks) {
        const Result<std::vector<float>, MediaError> samples
            = AudioReader::readMono(path, track.index, sampleRateHz, 0, -1);
        if (!samples.ok())
            continue;
        const std::vector<float>& s = samples.value();
        if (s.size() > mix.size())
            mix.resize(s.size(), 0.0f);
        for (size_t i = 0; i < s.size(); ++i)
            mix[i] += s[i];
    }
    std::vector<float> peaks((mix.size() + samplesPerPeak - 1) / samplesPerPeak, 0.0f);
    for (size_t i = 0; i < mix.size(); ++i) {
        float& peak = peaks[i / samplesPerPeak];
        peak = std::max(peak, std::abs(mix[i]));
    }
    return peaks;
}

namespace {

QCoro::Task<std::vector<float>> finished(QFuture<std::vector<float>> job)
{
    co_return co_await job;
}

QCoro::Task<std::vector<float>> nothing()
{
    co_return std::vector<float>();
}

} // namespace

QCoro::Task<std::vector<float>> load(QString path, QList<MediaStream> tracks)
{
    if (tracks.isEmpty())
        return nothing();
    return finished(QtConcurrent::run([path, tracks] { return read(path, tracks); }));
}

} // namespace Waveform
