#pragma once

#include "platform/media/MediaComposition.h"

#include <QtGlobal>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Sound on its way to the device for one run of playing: stereo float samples at 48 kHz, each
// at a known timeline frame. The mixing thread puts, the device's feed takes. Once the first
// sound of a run has gone out, the device's cursor moves on one timeline frame per frame handed
// over, sound or silence, so every sample leaves at its own frame: sound that comes too late
// is dropped and a gap is silence, never a shift of what follows. The silence handed over
// before the first sound (while the mixer starts) moves nothing.
//
// The player restarts the ring for an order of its clock; the device takes for the order it
// plays, and takes nothing from an order that is over. Thread-safe.
class SoundRing {
public:
    // Told whenever the mixer may have work (sound was taken, or the ring restarted), on the
    // thread that made the change and outside the ring's lock; so the mixer can sleep until
    // then. Set before the ring is shared.
    void setOnChange(std::function<void()> changed);

    // A new run for `order` from timeline frame `frame` of `item`; whatever was queued goes.
    void restart(quint64 order, qint64 frame, std::shared_ptr<const MediaComposition> item);
    // The same order and item again from `frame`, unless `order` is over.
    bool restart(quint64 order, qint64 frame);
    // As restart(), for a device that joins a picture already running: the first frame handed
    // over is timeline frame `frame` whether sound is queued yet or not, so the time the mixer
    // takes to start is silence, not a lead-in that would hold the sound back behind the picture.
    bool join(quint64 order, qint64 frame);

    // What the mixer should do next: mix `frames` frames of `item` from timeline frame `from`
    // for `run`; `frames` is 0 while `aheadFrames` are queued beyond the cursor. When the
    // queue fell behind the cursor, `from` is the cursor: the sound skips ahead.
    struct Want {
        quint64 run = 0;
        std::shared_ptr<const MediaComposition> item;
        qint64 from = 0;
        int frames = 0;
    };
    Want want(qint64 aheadFrames, int chunkFrames) const;
    // Queues mixed sound; ignored when the run has changed since `want`.
    void put(quint64 run, qint64 from, const float* left, const float* right, int frames);

    // Fills `frames` interleaved stereo frames for the device from the cursor on; silence,
    // counted nowhere, when `order` is over.
    bool take(quint64 order, float* interleaved, qint64 frames);

    // Device frames handed over in this run, lead-in included.
    qint64 handedOver() const;
    // The timeline frame that follows device frame `deviceFrame` of this run once that frame
    // has been played; none within the lead-in (nothing of the timeline has been played yet).
    std::optional<qint64> timelineFrame(qint64 deviceFrame) const;
    // Frames of silence handed over after the first sound because nothing was queued.
    qint64 starvedFrames() const;

private:
    bool renew(quint64 order, qint64 frame, bool started);
    void reset(qint64 frame, bool started);
    bool takeLocked(quint64 order, float* interleaved, qint64 frames);
    void changed() const;

    std::function<void()> m_changed;
    mutable std::mutex m_mutex;
    quint64 m_run = 0;
    quint64 m_order = 0;
    std::shared_ptr<const MediaComposition> m_item;
    std::deque<float> m_samples;
    qint64 m_front = 0; // timeline frame of the first queued sample
    qint64 m_start = 0;
    qint64 m_cursor = 0;
    bool m_started = false;
    bool m_sounded = false; // sound has gone out in this run
    qint64 m_leadIn = 0;
    qint64 m_handed = 0;
    qint64 m_starved = 0;
};
