#include "platform/media/AudioTimeline.h"

#include <algorithm>

AudioTimeline::AudioTimeline(int sampleRateHz, int channelCount, int sourceCount, std::int64_t maxLagUs)
    : rate(sampleRateHz)
    , channels(channelCount)
    , maxLagFrames(maxLagUs * sampleRateHz / 1000000)
    , toleranceFrames(sampleRateHz / 25) // 40 ms
    , cursors(std::size_t(std::max(sourceCount, 0)))
    , retired(cursors.size(), false)
{
}

std::int64_t AudioTimeline::framesFor(std::int64_t us) const
{
    // Rounded to the nearest frame, also for negative times.
    const std::int64_t scaled = us * rate;
    return scaled >= 0 ? (scaled + 500000) / 1000000 : -((-scaled + 500000) / 1000000);
}

void AudioTimeline::start(std::int64_t at)
{
    std::lock_guard lock(mutex);
    startUs = at;
}

bool AudioTimeline::hasStarted() const
{
    std::lock_guard lock(mutex);
    return startUs.has_value();
}

void AudioTimeline::add(int source, const float* interleaved, int frames, std::int64_t firstSampleUs)
{
    std::lock_guard lock(mutex);
    if (!startUs || source < 0 || std::size_t(source) >= cursors.size() || frames <= 0)
        return;
    std::int64_t at = framesFor(firstSampleUs - *startUs);
    std::optional<std::int64_t>& cursor = cursors[std::size_t(source)];
    if (cursor && std::abs(at - *cursor) <= toleranceFrames)
        at = *cursor;
    // Never back over what was handed out already, nor before time zero. The cursor follows
    // the source where it really is, also before time zero: pulled up to zero, it would draw
    // the next blocks onto itself and lay the sound late by up to the tolerance.
    const std::int64_t skip = std::max<std::int64_t>(0, base - at);
    cursor = at + frames;
    if (skip >= frames)
        return;
    const std::int64_t from = at + skip;
    const std::int64_t end = at + frames;
    const std::size_t needed = std::size_t((end - base) * channels);
    if (mix.size() < needed)
        mix.resize(needed, 0.0f);
    const float* in = interleaved + skip * channels;
    auto out = mix.begin() + std::ptrdiff_t((from - base) * channels);
    for (std::int64_t i = 0, n = (end - from) * channels; i < n; ++i, ++out)
        *out += in[i];
}

void AudioTimeline::retire(int source)
{
    std::lock_guard lock(mutex);
    if (source >= 0 && std::size_t(source) < retired.size())
        retired[std::size_t(source)] = true;
}

std::optional<std::vector<float>> AudioTimeline::take(int frames)
{
    std::lock_guard lock(mutex);
    std::optional<std::int64_t> lowest, highest;
    for (std::size_t i = 0; i < cursors.size(); ++i) {
        if (retired[i])
            continue;
        const std::int64_t at = cursors[i].value_or(base);
        lowest = lowest ? std::min(*lowest, at) : at;
        highest = highest ? std::max(*highest, at) : at;
    }
    if (!lowest)
        return std::nullopt;
    const std::int64_t complete = std::max(*lowest, *highest - maxLagFrames);
    if (complete - base < frames)
        return std::nullopt;
    std::vector<float> block(std::size_t(frames * channels), 0.0f);
    const std::size_t have = std::min(block.size(), mix.size());
    std::copy_n(mix.begin(), have, block.begin());
    mix.erase(mix.begin(), mix.begin() + std::ptrdiff_t(have));
    base += frames;
    return block;
}

std::vector<float> AudioTimeline::takeAnyway(int frames)
{
    std::lock_guard lock(mutex);
    std::vector<float> block(std::size_t(frames * channels), 0.0f);
    const std::size_t have = std::min(block.size(), mix.size());
    std::copy_n(mix.begin(), have, block.begin());
    mix.erase(mix.begin(), mix.begin() + std::ptrdiff_t(have));
    base += frames;
    return block;
}

std::int64_t AudioTimeline::position() const
{
    std::lock_guard lock(mutex);
    return base;
}
