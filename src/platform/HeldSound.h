#pragma once

#include "app/base/Result.h"
#include "platform/AudioCapture.h"

#include <QString>

#include <functional>
#include <memory>
#include <thread>

// A sound source kept open across the segments of one recording, so that what the sound server
// hands over runs on without a gap across a pause: a program that plays through a large buffer
// hands a new reader of its sound nothing until the output's next mix, up to two seconds on.
// It opens on a thread of its own; the segments tap it in turn, one at a time, and what arrives
// while no tap is attached is dropped, so nothing heard before a segment starts is kept. Any
// thread; tap() waits for the opening, and the destructor for the source to close.
class HeldSound {
public:
    // The microphone (a source name; empty: the default input), or the computer's sound without
    // this process's own (AudioCapture::openOthers). Returns at once; the source opens meanwhile.
    static std::shared_ptr<HeldSound> open(const QString& source, AudioCapture::Format format);
    static std::shared_ptr<HeldSound> openOthers(AudioCapture::Format format);
    ~HeldSound();
    HeldSound(const HeldSound&) = delete;
    HeldSound& operator=(const HeldSound&) = delete;

    AudioCapture::Format format() const { return shape; }
    // Whether it did not open, or went away since (server gone, device unplugged); false while
    // it opens.
    bool hasFailed() const;

    // A capture that hands this source's sound to `sink` from now on, until it is stopped or a
    // newer tap replaces it. Waits for the source to open; fails with the reason when it did
    // not. The tap's stop() waits a little for the sound taken before it, as a capture's own
    // does, and leaves the source running.
    Result<std::unique_ptr<AudioCapture>> tap(AudioCapture::Sink sink);

private:
    struct Hub;
    class Tap;
    explicit HeldSound(AudioCapture::Format format);
    static std::shared_ptr<HeldSound> start(AudioCapture::Format format,
        std::function<Result<std::unique_ptr<AudioCapture>>(AudioCapture::Sink sink)> opener);

    const AudioCapture::Format shape;
    std::shared_ptr<Hub> hub;
    std::thread opening;
};
