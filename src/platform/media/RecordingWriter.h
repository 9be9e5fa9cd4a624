#pragma once

#include "app/base/Result.h"
#include "platform/media/AvHandles.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;
struct AVStream;

// Writes one recorded segment as it is captured: H.264 (libx264 superfast, no B-frames,
// sliced threads so no picture waits inside the encoder, a key frame every second, yuv420p
// BT.709) and AAC in fragmented MP4, a fragment at least every half second and every byte
// handed to the file at once, so a crash loses at most the last half second and what is on
// disk plays. One thread at a time.
class RecordingWriter {
public:
    // `path` must be an empty file reserved for the recording or a free name. `channels` 0:
    // no sound track.
    static Result<std::unique_ptr<RecordingWriter>> open(const QString& path, QSize size, int fps, int channels);
    ~RecordingWriter();

    // A picture of the recording's size in its format (PictureConverter makes them), shown
    // from `ptsUs` on (track time, microseconds). Times must increase; a picture not later
    // than the last is dropped. The frame's pts is set here.
    Result<bool> writeVideo(AVFrame* picture, std::int64_t ptsUs);
    // Exactly audioBlockFrames() interleaved frames, the track's next block.
    Result<bool> writeAudio(const float* interleaved);
    int audioBlockFrames() const;
    // The sound encoder's priming: the file's index, written before any packet, cannot mark
    // it, so it plays first and sample n of the sound lies at (n + audioPrimingFrames()) ÷
    // rate. Copied into a file with its index at the front, the priming goes before the start.
    int audioPrimingFrames() const;
    int channels() const { return channelCount; }
    // Drains the encoders and closes the file (still fragmented).
    Result<bool> finish();

private:
    RecordingWriter() = default;
    Result<bool> openVideo(QSize size, int fps);
    Result<bool> openAudio(int channels);
    Result<bool> fail(int status);

    QString path;
    AvOutputPtr output;
    AvCodecContextPtr video;
    AvCodecContextPtr audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AvPacketPtr packet;
    AvFramePtr sound;
    QSize size;
    std::int64_t lastVideoPts = -1;
    std::int64_t audioFrames = 0;
    int channelCount = 0;
    bool isFinished = false;
};
