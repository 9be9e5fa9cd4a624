#include "platform/pulse/LiveMix.h"

#include <algorithm>
#include <cstdlib>

LiveMix::LiveMix(
    int sampleRateHz, int channelCount, std::int64_t origin, Out output, std::int64_t maxDelayUs, std::int64_t marginUs)
    : rate(sampleRateHz)
    , channels(channelCount)
    , originUs(origin)
    , out(std::move(output))
    , maxDelayFrames(maxDelayUs * sampleRateHz / 1000000)
    , marginFrames(marginUs * sampleRateHz / 1000000)
    , toleranceFrames(sampleRateHz / 50) // 20 ms
    , blockFrames(std::max(sampleRateHz / 100, 1))
{
}

std::int64_t LiveMix::framesFor(std::int64_t us) const
{
    const std::int64_t scaled = us * rate;
    return scaled >= 0 ? (scaled + 500000) / 1000000 : -((-scaled + 500000) / 1000000);
}

void LiveMix::expect(int stream, std::int64_t sinceUs)
{
    if (!cursors.contains(stream))
        cursors[stream] = Cursor {std::max(emitted, framesFor(sinceUs - originUs)), false};
}

void LiveMix::add(int stream, const float* interleaved, int frames, std::int64_t firstSampleUs)
{
    if (frames <= 0)
        return;
    std::int64_t at = framesFor(firstSampleUs - originUs);
    const auto known = cursors.find(stream);
    // A stream's blocks follow each other without a seam while their stamps agree.
    if (known != cursors.end() && known->second.delivered && std::abs(at - known->second.next) <= toleranceFrames)
        at = known->second.next;
    cursors[stream] = Cursor {at + frames, true};
    const std::int64_t skip = std::max<std::int64_t>(0, emitted - at);
    if (skip >= frames)
        return;
    const std::int64_t end = at + frames;
    const std::size_t needed = std::size_t((end - emitted) * channels);
    if (mix.size() < needed)
        mix.resize(needed, 0.0f);
    const float* in = interleaved + skip * channels;
    auto to = mix.begin() + std::ptrdiff_t((at + skip - emitted) * channels);
    for (std::int64_t i = 0, n = (frames - skip) * channels; i < n; ++i, ++to)
        *to += in[i];
}

void LiveMix::remove(int stream)
{
    cursors.erase(stream);
}

void LiveMix::emitUntil(std::int64_t limit, bool partial)
{
    while (emitted < limit) {
        const std::int64_t frames = std::min<std::int64_t>(blockFrames, limit - emitted);
        if (frames < blockFrames && !partial)
            return;
        block.assign(std::size_t(frames * channels), 0.0f);
        const std::size_t have = std::min(block.size(), mix.size());
        std::copy_n(mix.begin(), have, block.begin());
        mix.erase(mix.begin(), mix.begin() + std::ptrdiff_t(have));
        const std::int64_t firstUs = originUs + emitted * 1000000 / rate;
        emitted += frames;
        out(block.data(), int(frames), firstUs);
    }
}

void LiveMix::pump(std::int64_t nowUs)
{
    const std::int64_t now = framesFor(nowUs - originUs);
    const std::int64_t oldest = now - maxDelayFrames;
    std::optional<std::int64_t> complete;
    for (const auto& [stream, cursor] : cursors)
        complete = complete ? std::min(*complete, cursor.next) : cursor.next;
    const std::int64_t limit = std::min(complete ? std::max(*complete, oldest) : now, now - marginFrames);
    emitUntil(limit, false);
}

void LiveMix::flush(std::int64_t nowUs)
{
    std::int64_t limit = framesFor(nowUs - originUs) - marginFrames;
    for (const auto& [stream, cursor] : cursors)
        limit = std::max(limit, cursor.next);
    emitUntil(std::min(limit, framesFor(nowUs - originUs)), true);
}
