#pragma once

#include "app/base/Result.h"
#include "platform/media/MediaComposition.h"
#include "platform/media/MediaError.h"

#include <QImage>

#include <cstdint>
#include <memory>

// The three planes of a canvas-sized 4:2:0 picture (BT.709, limited range).
struct YuvPlanes {
    uint8_t* data[3] = {};
    int stride[3] = {};
};

// The picture of a composition at a time: every source frame is scaled (and turned upright)
// once into its place on the canvas, the canvas around it is black, and overlays are blended
// on top. Export, thumbnails and the player share it. Opens its decoders on first use; reads
// forward cheaply, so ask for times in increasing order where possible. One thread at a time.
class FrameRenderer {
public:
    enum class Overlays { draw, leave };
    // `keyFramesOnly` shows, for every time, the last key frame before it: a quick survey.
    enum class Decoding { everyFrame, keyFramesOnly };

    explicit FrameRenderer(
        MediaComposition composition, Overlays overlays = Overlays::draw, Decoding decoding = Decoding::everyFrame);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    const MediaComposition& composition() const;

    // Draws the frame at `ticks` of the timeline into `target`.
    Result<bool, MediaError> render(qint64 ticks, const YuvPlanes& target);
    // The same frame as an RGB picture of the canvas size.
    Result<QImage, MediaError> image(qint64 ticks);
    // Changes whenever the last render showed another source picture (or black instead).
    quint64 pictureId() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
