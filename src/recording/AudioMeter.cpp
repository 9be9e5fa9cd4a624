#include "recording/AudioMeter.h"

#include "app/base/SharedInstance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Sum of squares of n samples read without alignment assumptions (capture buffers may start
// at any byte).
template <class Sample>
double sumOfSquares(const char* data, qsizetype n, double scale)
{
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        Sample s;
        std::memcpy(&s, data + i * qsizetype(sizeof(Sample)), sizeof(Sample));
        const double v = double(s) * scale;
        sum += v * v;
    }
    return sum;
}

} // namespace

AudioMeter::AudioMeter(std::function<double()> clock)
    : m_clock(clock ? std::move(clock) : std::function<double()>(steadySeconds))
{
}

AudioMeter& AudioMeter::shared()
{
    return SharedInstance<AudioMeter>::get();
}

double AudioMeter::now() const
{
    return m_clock();
}

float AudioMeter::rms(Format format, std::span<const QByteArrayView> planes)
{
    int bytesPerSample = 0;
    if (format.isFloat && format.bitsPerChannel == 32)
        bytesPerSample = 4;
    else if (!format.isFloat && format.bitsPerChannel == 16)
        bytesPerSample = 2;
    else
        return -1;

    double sum = 0;
    qsizetype count = 0;
    for (const QByteArrayView& plane : planes) {
        if (plane.isNull() || plane.size() < bytesPerSample)
            continue;
        const qsizetype n = plane.size() / bytesPerSample;
        sum += bytesPerSample == 4 ? sumOfSquares<float>(plane.data(), n, 1.0)
                                   : sumOfSquares<std::int16_t>(plane.data(), n, 1.0 / 32768.0);
        count += n;
    }
    if (count < 1)
        return -1;
    return float(std::sqrt(sum / double(count)));
}

float AudioMeter::levelOf(float rms)
{
    const double db = 20.0 * std::log10(std::max(double(rms), 0.000001));
    const double level = (db + 50.0) / 50.0;
    if (!(level > 0)) // also not a number
        return 0;
    return float(std::min(level, 1.0));
}

void AudioMeter::feed(Format format, std::span<const QByteArrayView> planes)
{
    const float r = rms(format, planes);
    if (r < 0)
        return;
    const float level = levelOf(r);
    const double at = now();
    std::lock_guard guard(m_lock);
    if (m_silenced)
        return;
    // Paths that feed at once (system sound and microphone) arrive within a few milliseconds of
    // each other; the louder one of such a burst stands.
    if (at - m_reading.at > 0.05)
        m_reading.level = level;
    else
        m_reading.level = std::max(m_reading.level, level);
    m_reading.at = at;
}

void AudioMeter::feed(Format format, QByteArrayView samples)
{
    feed(format, std::span<const QByteArrayView>(&samples, 1));
}

void AudioMeter::reset()
{
    std::lock_guard guard(m_lock);
    m_reading = {};
    m_silenced = false;
}

void AudioMeter::silence()
{
    std::lock_guard guard(m_lock);
    m_reading = {};
    m_silenced = true;
}

AudioMeter::Reading AudioMeter::reading() const
{
    std::lock_guard guard(m_lock);
    return m_reading;
}
