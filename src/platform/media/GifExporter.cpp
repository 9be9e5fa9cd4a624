/*
 * Writes a composition as an endlessly looping GIF in two passes over its frames. The first feeds
 * rendered frames to a palettegen graph to get one palette for the whole GIF; the second renders
 * every requested tick, maps it to that palette through a paletteuse graph, and encodes and muxes
 * the result. Job holds what the passes share, above all one canvas frame that is drawn into again
 * and again. write claims the path before the job starts and removes the file if the job fails or
 * is cancelled.
 */
#include "platform/media/GifExporter.h"

#include "platform/NewFile.h"
#include "platform/media/AvHandles.h"
#include "platform/media/AvOutput.h"
#include "platform/media/FrameRenderer.h"
#include "platform/media/MediaTime.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <QFile>

#include <chrono>

namespace {

// The palette pass looks at no more frames than this, spread over the whole GIF.
constexpr int paletteSamples = 150;
constexpr auto progressInterval = std::chrono::milliseconds(100);

MediaError failure(int status)
{
    return MediaError::failed(avErrorReason(status));
}

// A filter graph fed by named buffer sources and drained from "buffersink@out".
struct Graph {
    // Owns the filters, `sink` among them, so that pointer stays good when a Graph is moved but
    // not after it is destroyed.
    AvFilterGraphPtr graph;
    AVFilterContext* sink = nullptr;

    static Result<Graph, MediaError> parse(const QByteArray& description)
    {
        Graph g;
        g.graph.reset(avfilter_graph_alloc());
        if (!g.graph)
            return MediaError::failed(QStringLiteral("не хватило памяти"));
        g.graph->nb_threads = 0;
        AVFilterInOut* inputs = nullptr;
        AVFilterInOut* outputs = nullptr;
        int status = avfilter_graph_parse2(g.graph.get(), description.constData(), &inputs, &outputs);
        // Every pad is linked inside the description; the lists of open ones come back empty.
        AvFilterInOutPtr openInputs(inputs);
        AvFilterInOutPtr openOutputs(outputs);
        if (status >= 0)
            status = avfilter_graph_config(g.graph.get(), nullptr);
        if (status < 0)
            return failure(status);
        // A filter written as `filter@name` in the description is found by that whole string;
        // source looks up inputs the same way.
        g.sink = avfilter_graph_get_filter(g.graph.get(), "buffersink@out");
        if (!g.sink)
            return MediaError::failed(QStringLiteral("не удалось собрать цепочку фильтров"));
        return g;
    }

    AVFilterContext* source(const char* name) const { return avfilter_graph_get_filter(graph.get(), name); }
};

// With a time base of 1/100, pts count hundredths of a second, the unit of GIF delays. For "in" at
// 1280 x 720 the text begins `buffer@in=video_size=1280x720`.
QByteArray bufferSource(const char* name, QSize size, const char* pixelFormat)
{
    return QByteArray("buffer@") + name + "=video_size=" + QByteArray::number(size.width()) + "x"
        + QByteArray::number(size.height()) + ":pix_fmt=" + pixelFormat + ":time_base=1/100:pixel_aspect=1/1";
}

QByteArray scaler(QSize size)
{
    // The canvas is BT.709 limited range; say so, or the scaler reads it as BT.601.
    return "scale=" + QByteArray::number(size.width()) + ":" + QByteArray::number(size.height())
        + ":flags=lanczos:in_color_matrix=bt709:in_range=tv";
}

// Good for one run. composition and frames are held by reference and must outlive the job, while
// the renderer takes its own copy of the composition.
class Job {
public:
    Job(const MediaComposition& composition, const GifExporter::Frames& frames, const QString& path)
        : composition(composition)
        , frames(frames)
        , path(path)
        , renderer(composition, FrameRenderer::Overlays::draw)
    {
    }

    Result<bool, MediaError> run(const GifExporter::Progress& progress, std::stop_token cancel);

private:
    // Renders the frame at `ticks` into `canvas` (writable, canvas-sized yuv420p).
    Result<bool, MediaError> render(FrameRenderer& with, qint64 ticks);
    Result<AvFramePtr, MediaError> palette(std::stop_token cancel);
    // The palette of every `step`-th frame (with `distinctOnly`, each picture once); null
    // when `distinctOnly` met too few pictures to speak for the whole.
    Result<AvFramePtr, MediaError> paletteOf(
        FrameRenderer& with, qsizetype step, bool distinctOnly, std::stop_token cancel);
    Result<bool, MediaError> writePacketsOf(const AVFrame* frame);

    const MediaComposition& composition;
    const GifExporter::Frames& frames;
    QString path;
    FrameRenderer renderer;
    AvFramePtr canvas = makeAvFrame();
    AvOutputPtr output;
    AvCodecContextPtr encoder;
    AVStream* stream = nullptr;
    AvPacketPtr packet = makeAvPacket();
};

// A filter graph may still hold a reference to the canvas buffers from the previous frame, so
// drawing straight into them could change a picture not yet processed. Making the frame writable
// may swap in new buffers, which is why the plane pointers are read afterwards.
Result<bool, MediaError> Job::render(FrameRenderer& with, qint64 ticks)
{
    const int status = av_frame_make_writable(canvas.get());
    if (status < 0)
        return failure(status);
    YuvPlanes planes;
    for (int p = 0; p < 3; ++p) {
        planes.data[p] = canvas->data[p];
        planes.stride[p] = canvas->linesize[p];
    }
    return with.render(ticks, planes);
}

Result<AvFramePtr, MediaError> Job::palette(std::stop_token cancel)
{
    // First a survey of key frames only: cheap, and enough for the palette of a recording,
    // which has a key frame every few seconds. A source with fewer gets a sample of all its
    // frames instead.
    FrameRenderer survey(composition, FrameRenderer::Overlays::draw, FrameRenderer::Decoding::keyFramesOnly);
    Result<AvFramePtr, MediaError> surveyed = paletteOf(survey, 1, true, cancel);
    if (!surveyed.ok() || surveyed.value())
        return surveyed;
    // Reached when the survey gave null rather than a palette or an error. 1500 frames give step
    // 10, so 150 are drawn; 90 frames give step 1 and all are drawn.
    const qsizetype step = std::max<qsizetype>(1, frames.ticks.size() / paletteSamples);
    return paletteOf(renderer, step, false, cancel);
}

// Frames are scaled to the GIF size before their colours are counted, so the palette fits the
// pixels it will later be used for. palettegen gives out its single palette frame once the input
// has ended.
Result<AvFramePtr, MediaError> Job::paletteOf(
    FrameRenderer& with, qsizetype step, bool distinctOnly, std::stop_token cancel)
{
    Result<Graph, MediaError> graph = Graph::parse(bufferSource("in", composition.canvas, "yuv420p") + ","
        + scaler(frames.size) + ",palettegen=stats_mode=full,buffersink@out");
    if (!graph.ok())
        return graph.error();
    AVFilterContext* in = graph.value().source("buffer@in");
    const qsizetype count = frames.ticks.size();
    // No picture is expected to have this id, so the first one is taken even if it is black, whose
    // id is 0.
    quint64 lastPicture = ~quint64(0);
    int fed = 0;
    for (qsizetype i = 0; i < count; i += step) {
        if (cancel.stop_requested())
            return MediaError::cancelled();
        if (Result<bool, MediaError> drawn = render(with, frames.ticks[i]); !drawn.ok())
            return drawn.error();
        if (distinctOnly && with.pictureId() == lastPicture)
            continue;
        lastPicture = with.pictureId();
        canvas->pts = i;
        // KEEP_REF leaves the canvas its buffers; without it the call would take them and leave
        // the frame empty for the next render.
        const int status = av_buffersrc_add_frame_flags(in, canvas.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
        if (status < 0)
            return failure(status);
        ++fed;
    }
    if (distinctOnly) {
        // At least one picture per 4 s on average.
        const double durationSec = MediaTime::seconds(frames.ticks.last());
        // A timeline of 40 s needs 10 distinct pictures and one of 5 s needs 2, the minimum. Its
        // length is read from the last tick, so the list must not be empty; run checks that first.
        if (fed < std::max(2, int(durationSec / 4)))
            return AvFramePtr(); // too few key frames to speak for the whole
    }
    int status = av_buffersrc_add_frame(in, nullptr);
    if (status < 0)
        return failure(status);
    AvFramePtr result = makeAvFrame();
    status = av_buffersink_get_frame(graph.value().sink, result.get());
    if (status < 0)
        return failure(status);
    return result;
}

Result<bool, MediaError> Job::writePacketsOf(const AVFrame* frame)
{
    const int status = encodeAvFrame(encoder.get(), frame, packet.get(), stream, output.get());
    if (status < 0)
        return failure(status);
    return true;
}

Result<bool, MediaError> Job::run(const GifExporter::Progress& progress, std::stop_token cancel)
{
    const QSize size = frames.size;
    if (frames.ticks.isEmpty() || size.width() < 1 || size.height() < 1 || frames.delayCentis < 1)
        return MediaError::failed(QStringLiteral("в ролике нет ни одного кадра"));
    canvas->format = AV_PIX_FMT_YUV420P;
    canvas->width = composition.canvas.width();
    canvas->height = composition.canvas.height();
    int status = av_frame_get_buffer(canvas.get(), 0);
    if (status < 0)
        return failure(status);

    Result<AvFramePtr, MediaError> paletteFrame = palette(cancel);
    if (!paletteFrame.ok())
        return paletteFrame.error();
    const AVFrame* colours = paletteFrame.value().get();
    const char* paletteFormat = av_get_pix_fmt_name(AVPixelFormat(colours->format));
    // The canvas is scaled into [x], the palette enters as [p], and paletteuse joins them into
    // paletted frames. The palette's size and format come from the frame itself, so the second
    // source matches whatever palettegen produced.
    Result<Graph, MediaError> mapping = Graph::parse(bufferSource("in", composition.canvas, "yuv420p") + ","
        + scaler(size) + "[x];" + bufferSource("pal", QSize(colours->width, colours->height), paletteFormat)
        + "[p];[x][p]paletteuse=dither=sierra2_4a,buffersink@out");
    if (!mapping.ok())
        return mapping.error();
    AVFilterContext* in = mapping.value().source("buffer@in");
    AVFilterContext* pal = mapping.value().source("buffer@pal");
    // The palette is one frame followed by end of stream. paletteuse then applies it to every
    // picture; without the end mark it could keep waiting for another palette.
    if ((status = av_buffersrc_add_frame_flags(pal, paletteFrame.value().get(), AV_BUFFERSRC_FLAG_KEEP_REF)) < 0
        || (status = av_buffersrc_add_frame(pal, nullptr)) < 0)
        return failure(status);

    const QByteArray url = avFileUrl(path);
    AVFormatContext* raw = nullptr;
    status = avformat_alloc_output_context2(&raw, nullptr, "gif", url.constData());
    if (status < 0 || !raw)
        return failure(status);
    output.reset(raw);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!codec)
        return MediaError::failed(QStringLiteral("нет кодировщика GIF"));
    encoder.reset(avcodec_alloc_context3(codec));
    encoder->width = size.width();
    encoder->height = size.height();
    encoder->pix_fmt = AV_PIX_FMT_PAL8;
    // The same base as the filter graph, so mapped frames go to the encoder with their pts
    // unchanged.
    encoder->time_base = AVRational {1, 100};
    if ((status = avcodec_open2(encoder.get(), codec, nullptr)) < 0)
        return failure(status);
    stream = avformat_new_stream(output.get(), nullptr);
    if (!stream)
        return MediaError::failed(QStringLiteral("не хватило памяти"));
    if ((status = avcodec_parameters_from_context(stream->codecpar, encoder.get())) < 0)
        return failure(status);
    stream->time_base = encoder->time_base;
    if ((status = avio_open(&output->pb, url.constData(), AVIO_FLAG_WRITE)) < 0)
        return failure(status);
    AvOptions options;
    options.set("loop", "0"); // forever
    status = avformat_write_header(output.get(), options.slot());
    if (status < 0)
        return failure(status);

    AvFramePtr mapped = makeAvFrame();
    auto lastProgress = std::chrono::steady_clock::now();
    const qsizetype count = frames.ticks.size();
    // Takes out whatever the graph has ready. EAGAIN means it wants more input and EOF that it has
    // finished; both are normal ends here. Each frame is released before the write result is
    // tested, so `mapped` is empty for the next one.
    const auto drain = [&]() -> Result<bool, MediaError> {
        while (true) {
            const int got = av_buffersink_get_frame(mapping.value().sink, mapped.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return failure(got);
            Result<bool, MediaError> written = writePacketsOf(mapped.get());
            av_frame_unref(mapped.get());
            if (!written.ok())
                return written;
        }
    };
    for (qsizetype i = 0; i < count; ++i) {
        if (cancel.stop_requested())
            return MediaError::cancelled();
        if (Result<bool, MediaError> drawn = render(renderer, frames.ticks[i]); !drawn.ok())
            return drawn;
        // Frames are evenly spaced whatever their ticks: a delay of 4 gives pts 0, 4, 8, or 25
        // frames per second.
        canvas->pts = i * frames.delayCentis;
        if ((status = av_buffersrc_add_frame_flags(in, canvas.get(), AV_BUFFERSRC_FLAG_KEEP_REF)) < 0)
            return failure(status);
        if (Result<bool, MediaError> drained = drain(); !drained.ok())
            return drained;
        const auto now = std::chrono::steady_clock::now();
        // Calls are limited by time, so the caller may never see 1.0 and should take the end from
        // the result.
        if (progress && now - lastProgress >= progressInterval) {
            lastProgress = now;
            progress(double(i + 1) / double(count));
        }
    }
    // The order matters: ending the graph's input releases its last frames, draining encodes them,
    // a null frame then flushes the encoder, and the trailer comes after all packets.
    if ((status = av_buffersrc_add_frame(in, nullptr)) < 0)
        return failure(status);
    if (Result<bool, MediaError> drained = drain(); !drained.ok())
        return drained;
    if (Result<bool, MediaError> flushed = writePacketsOf(nullptr); !flushed.ok())
        return flushed;
    if ((status = av_write_trailer(output.get())) < 0)
        return failure(status);
    output.reset();
    return true;
}

} // namespace

namespace GifExporter {

Result<bool, MediaError> write(const MediaComposition& composition, const Frames& frames, const QString& path,
    const Progress& progress, std::stop_token cancel)
{
    // A refusal returns before the removal below, so a file this export did not claim is left in
    // place.
    if (const std::optional<QString> refused = NewFile::claim(path))
        return MediaError::failed(*refused);
    // The lambda's scope destroys the job, and the output it owns, before the file is removed;
    // some systems refuse to delete a file that is still open.
    Result<bool, MediaError> result = [&] {
        Job job(composition, frames, path);
        return job.run(progress, cancel);
    }();
    if (!result.ok())
        QFile::remove(path);
    return result;
}

} // namespace GifExporter
