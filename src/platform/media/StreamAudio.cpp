#include "platform/media/StreamAudio.h"

#include "platform/AudioCapture.h"
#include "platform/HeldSound.h"
#include "platform/media/AudioTimeline.h"
#include "platform/media/RecordingWriter.h"

#include <algorithm>

std::unique_ptr<StreamAudio> StreamAudio::open(const ScreenStreamSettings& settings, int sampleRateHz)
{
    std::unique_ptr<StreamAudio> audio(new StreamAudio);
    audio->rate = sampleRateHz;
    audio->onFailed = settings.onSoundFailed;
    const int channels = std::clamp(settings.channels, 1, 2);
    struct Source {
        bool microphone;
        std::optional<QString>* problem;
    };
    std::vector<Source> sources;
    if (settings.systemAudio)
        sources.push_back({false, &audio->systemProblem});
    if (settings.microphone)
        sources.push_back({true, &audio->micProblem});
    audio->timeline = std::make_unique<AudioTimeline>(sampleRateHz, channels, int(sources.size()));
    for (int i = 0; i < int(sources.size()); ++i) {
        AudioTimeline* timeline = audio->timeline.get();
        auto sink
            = [timeline, i, tap = settings.onSound, channels](const float* samples, int frames, std::int64_t firstUs) {
                  timeline->add(i, samples, frames, firstUs);
                  if (tap)
                      tap(samples, frames, channels);
              };
        const AudioCapture::Format format {sampleRateHz, channels};
        const bool isMicrophone = sources[std::size_t(i)].microphone;
        const std::shared_ptr<HeldSound>& held = isMicrophone ? settings.heldMicrophone : settings.heldSystemAudio;
        auto opened
            = held && held->format().sampleRateHz == format.sampleRateHz && held->format().channels == format.channels
            ? held->tap(sink)
            : isMicrophone ? AudioCapture::open(settings.microphoneSource, format, sink)
                           : AudioCapture::openOthers(format, sink);
        if (!opened.ok()) {
            *sources[std::size_t(i)].problem = opened.error().message;
            timeline->retire(i);
            continue;
        }
        StreamAudio* self = audio.get();
        const bool microphone = sources[std::size_t(i)].microphone;
        ++audio->live;
        opened.value()->setFailureHandler(
            [self, i, microphone](QString reason) { self->failed(i, microphone, reason); });
        audio->captures.push_back(std::move(opened).value());
    }
    // Nothing waits for the first sound: a program that plays through a large buffer has had
    // its next second or two mixed already, and its sound reaches a new reader only with the
    // output's next mix. The track lays each source's sound where it was taken, quiet before;
    // a source held open since before the segment hands its sound over from the first picture.
    audio->trackChannels = audio->captures.empty() ? 0 : channels;
    return audio;
}

StreamAudio::~StreamAudio()
{
    stop();
}

int StreamAudio::channels() const
{
    return trackChannels;
}

void StreamAudio::failed(int source, bool microphone, const QString& reason)
{
    // The track no longer waits for this source.
    timeline->retire(source);
    --live;
    if (onFailed)
        onFailed(microphone, reason);
}

void StreamAudio::start(std::int64_t firstPictureUs)
{
    timeline->start(firstPictureUs);
}

std::int64_t StreamAudio::endUs() const
{
    return timeline->position() * 1000000 / rate;
}

Result<bool> StreamAudio::write(RecordingWriter& writer, std::int64_t untilUs)
{
    const int block = writer.audioBlockFrames();
    if (block <= 0 || !timeline->hasStarted())
        return true;
    while (endUs() < untilUs) {
        // With every source gone, the track goes on as silence beside the pictures.
        std::optional<std::vector<float>> samples
            = live > 0 ? timeline->take(block) : std::optional(timeline->takeAnyway(block));
        if (!samples)
            break;
        if (auto written = writer.writeAudio(samples->data()); !written.ok())
            return written;
    }
    return true;
}

void StreamAudio::finish(RecordingWriter& writer, std::int64_t end)
{
    const int block = writer.audioBlockFrames();
    if (block <= 0 || !timeline->hasStarted())
        return;
    while (endUs() < end) {
        const std::vector<float> samples = timeline->takeAnyway(block);
        if (!writer.writeAudio(samples.data()).ok())
            break;
    }
}

void StreamAudio::stop()
{
    for (auto& capture : captures)
        capture->stop();
}
