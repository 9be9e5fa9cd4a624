/*
 * Holds interleaved stereo samples between a producer and the sound device, placed on a timeline
 * counted in frames. The producer asks want() what to fill next and delivers it with put(), while
 * the device side draws through take(), which moves the cursor on. Each reset begins a new run,
 * and calls that carry an outdated run or order change nothing. The change callback runs after the
 * lock is released, so it can call back into the ring.
 */
#include "platform/media/SoundRing.h"

#include <algorithm>

void SoundRing::setOnChange(std::function<void()> changed)
{
    m_changed = std::move(changed);
}

void SoundRing::changed() const
{
    if (m_changed)
        m_changed();
}

void SoundRing::restart(quint64 order, qint64 frame, std::shared_ptr<const MediaComposition> item)
{
    {
        std::lock_guard lock(m_mutex);
        m_order = order;
        m_item = std::move(item);
        reset(frame, false);
    }
    changed();
}

bool SoundRing::restart(quint64 order, qint64 frame)
{
    return renew(order, frame, false);
}

bool SoundRing::join(quint64 order, qint64 frame)
{
    return renew(order, frame, true);
}

// Keeps the current item and fails without touching the run when the order has been replaced.
bool SoundRing::renew(quint64 order, qint64 frame, bool started)
{
    {
        std::lock_guard lock(m_mutex);
        if (order != m_order)
            return false;
        reset(frame, started);
    }
    changed();
    return true;
}

void SoundRing::reset(qint64 frame, bool started)
{
    // Chunks still being mixed for the previous run no longer match and are dropped by put().
    ++m_run;
    m_samples.clear();
    m_front = frame;
    m_start = frame;
    m_cursor = frame;
    m_started = started;
    m_sounded = false;
    m_leadIn = 0;
    m_handed = 0;
    m_starved = 0;
}

SoundRing::Want SoundRing::want(qint64 aheadFrames, int chunkFrames) const
{
    std::lock_guard lock(m_mutex);
    Want next {m_run, m_item, 0, 0};
    // Two floats make a frame: with m_front 1000, 400 floats held and the cursor at 1100, the end
    // is 1200 and 100 frames are ahead.
    const qint64 end = m_front + qint64(m_samples.size() / 2);
    // The device has run past all that is held, so filling resumes at the cursor; frames before it
    // would be discarded unheard.
    if (end < m_cursor) {
        next.from = m_cursor;
        next.frames = chunkFrames;
    } else if (end - m_cursor < aheadFrames) {
        next.from = end;
        next.frames = chunkFrames;
    }
    return next;
}

void SoundRing::put(quint64 run, qint64 from, const float* left, const float* right, int frames)
{
    std::lock_guard lock(m_mutex);
    if (run != m_run || frames <= 0)
        return;
    // Held samples must stay contiguous, so a chunk that does not continue them replaces them.
    if (m_samples.empty() || from != m_front + qint64(m_samples.size() / 2)) {
        m_samples.clear();
        m_front = from;
    }
    for (int i = 0; i < frames; ++i) {
        m_samples.push_back(left[i]);
        m_samples.push_back(right[i]);
    }
}

bool SoundRing::take(quint64 order, float* interleaved, qint64 frames)
{
    if (!takeLocked(order, interleaved, frames))
        return false;
    if (frames > 0)
        changed();
    return true;
}

bool SoundRing::takeLocked(quint64 order, float* interleaved, qint64 frames)
{
    std::lock_guard lock(m_mutex);
    if (order != m_order) {
        // The buffer is silenced even on failure, because SoundOutput::feed() writes it out
        // without checking the result.
        std::fill(interleaved, interleaved + 2 * frames, 0.f);
        return false;
    }
    for (qint64 i = 0; i < frames; ++i) {
        ++m_handed;
        if (!m_started) {
            if (m_samples.empty() || m_front > m_cursor) {
                // The cursor stays put during the lead-in, so no sound is skipped while waiting.
                ++m_leadIn;
                interleaved[2 * i] = interleaved[2 * i + 1] = 0.f;
                continue;
            }
            m_started = true;
        }
        if (m_front < m_cursor && !m_samples.empty()) {
            // With m_front 100, the cursor at 130 and 50 frames held, 30 are dropped; with 20
            // held, all go and silence follows.
            const auto late = std::min<qint64>(m_cursor - m_front, qint64(m_samples.size() / 2));
            m_samples.erase(m_samples.begin(), m_samples.begin() + 2 * late);
            m_front += late;
        }
        if (!m_samples.empty() && m_front == m_cursor) {
            interleaved[2 * i] = m_samples[0];
            interleaved[2 * i + 1] = m_samples[1];
            m_samples.pop_front();
            m_samples.pop_front();
            ++m_front;
            m_sounded = true;
        } else {
            interleaved[2 * i] = interleaved[2 * i + 1] = 0.f;
            // A joining run's silence before its first sound is the mixer starting, not a gap.
            if (m_sounded)
                ++m_starved;
        }
        // Silence after the start also uses up timeline, which keeps later sound on time.
        ++m_cursor;
    }
    return true;
}

qint64 SoundRing::handedOver() const
{
    std::lock_guard lock(m_mutex);
    return m_handed;
}

std::optional<qint64> SoundRing::timelineFrame(qint64 deviceFrame) const
{
    std::lock_guard lock(m_mutex);
    if (!m_started || deviceFrame <= m_leadIn)
        return std::nullopt;
    // With a start of 48000 and a lead-in of 480, device frame 960 gives 48480.
    return m_start + deviceFrame - m_leadIn;
}

qint64 SoundRing::starvedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_starved;
}
