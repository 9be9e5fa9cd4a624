#include "platform/media/AudioReader.h"

#include "platform/media/AvAudioDecoder.h"
#include "platform/media/MediaSource.h"

#include <algorithm>
#include <cmath>

namespace AudioReader {

Result<std::vector<float>, MediaError> readMono(
    const QString& path, int streamIndex, int rateHz, double startSec, double endSec, std::stop_token cancel)
{
    if (rateHz <= 0)
        return MediaError::failed(QStringLiteral("неверная частота"));
    Result<MediaSourceInfo, MediaError> info = MediaSource::open(path);
    if (!info.ok())
        return info.error();
    const QList<MediaStream>& streams = info.value().audio;
    const auto stream = std::find_if(streams.begin(), streams.end(),
        [streamIndex](const MediaStream& s) { return streamIndex < 0 || s.index == streamIndex; });
    if (stream == streams.end())
        return MediaError::failed(QStringLiteral("в файле нет звука"));
    streamIndex = stream->index;
    // The stream's stated end, not the last decoded sample: encoders pad their last block.
    if (endSec < 0 && stream->endSec > 0)
        endSec = stream->endSec;
    Result<std::unique_ptr<AvAudioDecoder>, MediaError> opened = AvAudioDecoder::open(path, streamIndex, rateHz, 1);
    if (!opened.ok())
        return opened.error();
    AvAudioDecoder& decoder = *opened.value();
    startSec = std::max(startSec, 0.0);
    Result<bool, MediaError> sought = decoder.seek(startSec);
    if (!sought.ok())
        return sought.error();

    const qint64 wanted = endSec >= 0 ? std::max<qint64>(std::llround((endSec - startSec) * rateHz), 0) : -1;
    std::vector<float> samples;
    if (wanted > 0)
        samples.reserve(size_t(wanted));
    constexpr int block = 16384;
    while (wanted < 0 || qint64(samples.size()) < wanted) {
        if (cancel.stop_requested())
            return MediaError::cancelled();
        const int n = wanted < 0 ? block : int(std::min<qint64>(block, wanted - qint64(samples.size())));
        const size_t at = samples.size();
        samples.resize(at + size_t(n));
        float* plane = samples.data() + at;
        Result<int, MediaError> read = decoder.read(&plane, n);
        if (!read.ok())
            return read.error();
        samples.resize(at + size_t(read.value()));
        if (read.value() < n)
            break;
    }
    return samples;
}

} // namespace AudioReader
