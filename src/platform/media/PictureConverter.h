#pragma once

#include "app/base/Result.h"
#include "platform/media/AvHandles.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <vector>

// Turns grabbed pictures (32-bit ARGB, any size) into what the video encoder takes: YUV 4:2:0,
// BT.709, limited range, of one output size. The conversion context and its worker threads
// are made once and kept while the input's size stays the same; the grabbed pixels are read
// where they lie (no copy), and the converted pictures come from a few frames that are used
// again once whoever took them has let them go. One thread at a time; the frames handed out
// may be released on any thread.
class PictureConverter {
public:
    // `threads`: the conversion's own worker threads (1: it runs on the calling thread).
    PictureConverter(QSize output, int threads);
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // The part `crop` of `picture` (all of it when empty; clipped to the picture), scaled to
    // the output size: a new reference to a converted frame, pts unset. A part of another
    // shape than the output keeps its shape: scaled to fit, centred between black bars.
    Result<AvFramePtr> convert(const QImage& picture, QRect crop = {});

    // How many worker threads suit a conversion of `size` on this machine: pictures up to
    // 720p need no helper, larger ones one where four processors or more are at hand.
    static int threadsFor(QSize size);

private:
    Result<bool> prepare(QSize input, bool opaque);
    AVFrame* freeFrame();

    QSize output;
    int threads = 1;
    SwsPtr context;
    QSize contextInput;
    QRect placed;       // where the converted picture lies in the output
    AvFramePtr scratch; // a picture of another shape, scaled before it is placed
    bool contextOpaque = false;
    std::vector<AvFramePtr> ring; // frames owned here; one is free when nobody else holds it
};
