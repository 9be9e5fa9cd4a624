#pragma once

#include "app/base/Result.h"
#include "platform/media/MediaComposition.h"
#include "platform/media/MediaError.h"

#include <memory>

// The sound of a composition as float 48 kHz stereo: every audio track is read, resampled,
// passed through its tap and summed. Export and the player share it. Reads forward from the
// last position; seek to jump. One thread at a time (not the main thread: it decodes).
class AudioMixer {
public:
    static constexpr int rateHz = 48000;
    static constexpr int channels = 2;
    // Timeline frames per tick of 1/600 s.
    static constexpr int framesPerTick = rateHz / 600;

    explicit AudioMixer(MediaComposition composition);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    void seek(qint64 ticks);
    // Moves to timeline frame `frame` (1/48000 s).
    void seekFrame(qint64 frame);
    // Writes the next `frames` frames of the timeline into `left` and `right` (silence where
    // no track plays, also past the end) and moves on by as many.
    Result<bool, MediaError> mix(float* left, float* right, int frames);
    // The timeline frame that the next mix call starts with.
    qint64 position() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
