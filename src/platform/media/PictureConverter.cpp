#include "platform/media/PictureConverter.h"

#include "platform/media/AvColourTags.h"

#include <QThread>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// The grabbed pixels belong to their image, which outlives the conversion.
void keepPixels(void*, uint8_t*) {}

// Where a picture of `input` lies in `output` when it keeps its shape: scaled to fit, centred,
// on even pixels (the colour planes have half the rows and columns). All of `output` when the
// shapes differ by no more than rounding.
QRect fitted(QSize input, QSize output)
{
    const double scale = std::min(double(output.width()) / input.width(), double(output.height()) / input.height());
    const int width = std::max(2, int(input.width() * scale) & ~1);
    const int height = std::max(2, int(input.height() * scale) & ~1);
    if (output.width() - width <= 2 && output.height() - height <= 2)
        return QRect(QPoint(0, 0), output);
    return QRect(((output.width() - width) / 2) & ~1, ((output.height() - height) / 2) & ~1, width, height);
}

// Black in limited-range YUV.
void fillBlack(AVFrame* frame)
{
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
        std::memset(frame->data[plane], plane == 0 ? 16 : 128, std::size_t(frame->linesize[plane]) * std::size_t(rows));
    }
}

} // namespace

PictureConverter::PictureConverter(QSize outputSize, int threadCount)
    : output(outputSize)
    , threads(std::max(threadCount, 1))
{
}

PictureConverter::~PictureConverter() = default;

int PictureConverter::threadsFor(QSize size)
{
    if (qint64(size.width()) * size.height() <= 1280 * 720)
        return 1;
    return QThread::idealThreadCount() >= 4 ? 2 : 1;
}

Result<bool> PictureConverter::prepare(QSize input, bool opaque)
{
    if (context && contextInput == input && contextOpaque == opaque)
        return true;
    placed = fitted(input, output);
    context.reset(sws_alloc_context());
    if (!context)
        return Failure {QStringLiteral("не хватило памяти")};
    SwsContext* c = context.get();
    // Little-endian 32-bit ARGB lies in memory as B, G, R, A; an opaque picture's fourth byte
    // means nothing.
    const AVPixelFormat source = opaque ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGRA;
    av_opt_set_int(c, "srcw", input.width(), 0);
    av_opt_set_int(c, "srch", input.height(), 0);
    av_opt_set_int(c, "src_format", source, 0);
    av_opt_set_int(c, "dstw", placed.width(), 0);
    av_opt_set_int(c, "dsth", placed.height(), 0);
    av_opt_set_int(c, "dst_format", AV_PIX_FMT_YUV420P, 0);
    // Of the same size, nothing is resampled but the colour planes.
    av_opt_set_int(c, "sws_flags", input == placed.size() ? SWS_POINT : SWS_BILINEAR, 0);
    av_opt_set_int(c, "threads", threads, 0);
    if (sws_init_context(c, nullptr, nullptr) < 0) {
        context.reset();
        return Failure {QStringLiteral("кадр не пересчитался")};
    }
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(c, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    contextInput = input;
    contextOpaque = opaque;
    return true;
}

AVFrame* PictureConverter::freeFrame()
{
    for (const AvFramePtr& frame : ring) {
        if (av_frame_is_writable(frame.get()))
            return frame.get();
    }
    AvFramePtr frame = makeAvFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = output.width();
    frame->height = output.height();
    tagBt709(frame.get());
    frame->color_range = AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    ring.push_back(std::move(frame));
    return ring.back().get();
}

Result<AvFramePtr> PictureConverter::convert(const QImage& picture, QRect crop)
{
    const QRect part = crop.isEmpty() ? picture.rect() : crop & picture.rect();
    if (picture.isNull() || part.isEmpty())
        return Failure {QStringLiteral("пустой кадр")};
    const QImage::Format format = picture.format();
    const bool readable = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32
        || format == QImage::Format_ARGB32;
    const QImage image = readable ? picture : picture.convertToFormat(QImage::Format_RGB32);
    if (auto ready = prepare(part.size(), image.format() == QImage::Format_RGB32); !ready.ok())
        return ready.error();

    AVFrame* target = freeFrame();
    if (!target)
        return Failure {QStringLiteral("не хватило памяти")};
    // The source frame only points at the picture's pixels; a frame without a buffer of its
    // own would be copied first.
    AvFramePtr source = makeAvFrame();
    const int stride = int(image.bytesPerLine());
    const uint8_t* first = image.constBits() + std::ptrdiff_t(part.y()) * stride + std::ptrdiff_t(part.x()) * 4;
    const std::size_t bytes = std::size_t(stride) * std::size_t(part.height() - 1) + std::size_t(part.width()) * 4;
    source->buf[0]
        = av_buffer_create(const_cast<uint8_t*>(first), bytes, &keepPixels, nullptr, AV_BUFFER_FLAG_READONLY);
    if (!source->buf[0])
        return Failure {QStringLiteral("не хватило памяти")};
    source->data[0] = const_cast<uint8_t*>(first);
    source->linesize[0] = stride;
    source->width = part.width();
    source->height = part.height();
    source->format = image.format() == QImage::Format_RGB32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGRA;
    if (placed.size() == output) {
        if (sws_scale_frame(context.get(), target, source.get()) < 0)
            return Failure {QStringLiteral("кадр не пересчитался")};
    } else {
        // A picture of another shape (a window resized while it is recorded) keeps its shape,
        // with black bars beside it. It is scaled apart and copied in: the scaler may write a
        // little past the end of its rows.
        if (!scratch || scratch->width != placed.width() || scratch->height != placed.height()) {
            scratch = makeAvFrame();
            scratch->format = AV_PIX_FMT_YUV420P;
            scratch->width = placed.width();
            scratch->height = placed.height();
            if (av_frame_get_buffer(scratch.get(), 0) < 0) {
                scratch.reset();
                return Failure {QStringLiteral("не хватило памяти")};
            }
        }
        if (sws_scale_frame(context.get(), scratch.get(), source.get()) < 0)
            return Failure {QStringLiteral("кадр не пересчитался")};
        fillBlack(target);
        for (int plane = 0; plane < 3; ++plane) {
            const int shift = plane == 0 ? 0 : 1;
            const int rows = placed.height() >> shift;
            const int width = placed.width() >> shift;
            uint8_t* to = target->data[plane] + std::ptrdiff_t(placed.y() >> shift) * target->linesize[plane]
                + (placed.x() >> shift);
            for (int row = 0; row < rows; ++row)
                std::memcpy(to + std::ptrdiff_t(row) * target->linesize[plane],
                    scratch->data[plane] + std::ptrdiff_t(row) * scratch->linesize[plane], std::size_t(width));
        }
    }
    AvFramePtr handed(av_frame_clone(target));
    if (!handed)
        return Failure {QStringLiteral("не хватило памяти")};
    return handed;
}
