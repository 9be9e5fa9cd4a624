/*
 * Draws a composition at a given tick: it finds the video piece covering that tick, gets the
 * source frame from its decoder, and copies the planes onto a black canvas before blending
 * overlays. render drives this, with pieceAt choosing the piece and converted returning planes
 * that already have its size, colour matrix and orientation. image runs render into planes of its
 * own and turns the result into RGB. Decoders, scalers, converted pictures and prepared overlays
 * stay in State between calls, so neighbouring times reuse them.
 */
#include "platform/media/FrameRenderer.h"

#include "platform/media/AvHandles.h"
#include "platform/media/AvVideoDecoder.h"
#include "platform/media/MediaTime.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Limited-range luma runs from 16 to 235, so black is 16, and chroma 128 means no colour. Planes
// filled with zeros would look green.
constexpr uint8_t blackY = 16;
constexpr uint8_t blackChroma = 128;

// Serves both to describe the input to swscale and to decide whether a frame needs converting at
// all. The untagged case tests the stored height, before any rotation: 1920 x 1080 gives BT.709,
// 720 x 576 gives BT.601.
int swsColorspace(const AVFrame* frame)
{
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    default:
        // Unspecified: high-definition pictures are BT.709 and smaller ones BT.601, as players
        // assume.
        return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool isFullRange(const AVFrame* frame)
{
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
        return true;
    default:
        return frame->color_range == AVCOL_RANGE_JPEG;
    }
}

// A plain 4:2:0 picture in memory.
struct Planes {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> plane[3];

    // Rows are packed, so a plane's stride is its width and rotatePlanes can index by width alone.
    // Sides should be even because chroma halves them: 1920 x 1080 takes 2073600 luma bytes and
    // 518400 per chroma plane, plus padding. Resizing can move the data and invalidate earlier
    // views.
    void resize(int w, int h)
    {
        width = w;
        height = h;
        // swscale's vector code may write a little past the last row.
        constexpr size_t padding = 256;
        plane[0].resize(size_t(w) * h + padding);
        plane[1].resize(size_t(w / 2) * (h / 2) + padding);
        plane[2].resize(size_t(w / 2) * (h / 2) + padding);
    }
    int stride(int p) const { return p == 0 ? width : width / 2; }
};

// Where a converted picture's planes are: in a Planes of ours, or straight in a decoded frame.
struct PlaneView {
    const uint8_t* data[3] = {};
    int stride[3] = {};
};

PlaneView viewOf(const Planes& planes)
{
    PlaneView view;
    for (int p = 0; p < 3; ++p) {
        view.data[p] = planes.plane[p].data();
        view.stride[p] = planes.stride(p);
    }
    return view;
}

// Turns `from` clockwise by `rotation` degrees into `to`, plane by plane.
void rotatePlanes(const Planes& from, int rotation, Planes& to)
{
    // Walks the destination and looks up the source pixel for each place; `to` must already be
    // sized, with sides swapped for 90 and 270. At 90 degrees a source 4 wide and 2 high puts its
    // bottom-left pixel (0, 1) at destination (0, 0). Values other than 90 and 180 are turned by
    // 270.
    for (int p = 0; p < 3; ++p) {
        const int sw = p == 0 ? from.width : from.width / 2;
        const int sh = p == 0 ? from.height : from.height / 2;
        const uint8_t* src = from.plane[p].data();
        uint8_t* dst = to.plane[p].data();
        const int dw = p == 0 ? to.width : to.width / 2;
        const int dh = p == 0 ? to.height : to.height / 2;
        for (int y = 0; y < dh; ++y) {
            uint8_t* row = dst + size_t(y) * dw;
            for (int x = 0; x < dw; ++x) {
                int sx = 0;
                int sy = 0;
                if (rotation == 90) {
                    sx = y;
                    sy = sh - 1 - x;
                } else if (rotation == 180) {
                    sx = sw - 1 - x;
                    sy = sh - 1 - y;
                } else {
                    sx = sw - 1 - y;
                    sy = x;
                }
                row[x] = src[size_t(sy) * sw + sx];
            }
        }
    }
}

// An overlay turned into canvas planes once: colour and coverage, at its place.
struct PreparedOverlay {
    bool ready = false;
    QRect rect;
    Planes colour;
    std::vector<uint8_t> alpha;       // full resolution
    std::vector<uint8_t> chromaAlpha; // one per 2 x 2 block
};

// Rounds position and size down to even numbers, so the rectangle covers whole 2 x 2 chroma
// blocks, and limits it to the canvas. On a canvas 100 wide, x = 91 with width 21 becomes x = 90
// with width 10. Past the right or bottom edge the result is empty.
QRect evenRect(const QRect& rect, const QSize& canvas)
{
    int x = std::clamp(rect.x() & ~1, 0, canvas.width());
    int y = std::clamp(rect.y() & ~1, 0, canvas.height());
    int w = std::min(rect.width() & ~1, canvas.width() - x);
    int h = std::min(rect.height() & ~1, canvas.height() - y);
    return QRect(x, y, std::max(w, 0), std::max(h, 0));
}

// Fits the image inside the canvas, proportions kept, and centres it: 1000 x 1000 on a 1920 x 1080
// canvas becomes 1080 x 1080 at x = 420.
void prepareOverlay(const CompositionOverlay& overlay, const QSize& canvas, PreparedOverlay& out)
{
    // Set before the null check, so an overlay without an image is not tried again; its rect stays
    // empty and render skips it.
    out.ready = true;
    if (overlay.image.isNull())
        return;
    // ARGB32 keeps colours unmultiplied by alpha. The blend multiplies by coverage itself, so
    // premultiplied colours would come out too dark where translucent.
    const QImage fitted = overlay.image.scaled(canvas, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    out.rect = evenRect(
        QRect(QPoint((canvas.width() - fitted.width()) / 2, (canvas.height() - fitted.height()) / 2), fitted.size()),
        canvas);
    const int w = out.rect.width();
    const int h = out.rect.height();
    out.colour.resize(w, h);
    out.alpha.resize(size_t(w) * h);
    out.chromaAlpha.assign(size_t(w / 2) * (h / 2), 0);
    std::vector<float> u(size_t(w) * h);
    std::vector<float> v(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(fitted.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb px = line[x];
            const float r = qRed(px), g = qGreen(px), b = qBlue(px);
            const size_t i = size_t(y) * w + x;
            // BT.709 weights, squeezed into limited range: white gives 16 + 219 = 235, black gives
            // 16.
            out.colour.plane[0][i] = uint8_t(std::lround(16 + (0.2126f * r + 0.7152f * g + 0.0722f * b) * 219 / 255));
            u[i] = 128 + (-0.1146f * r - 0.3854f * g + 0.5f * b) * 224 / 255;
            v[i] = 128 + (0.5f * r - 0.4542f * g - 0.0458f * b) * 224 / 255;
            out.alpha[i] = uint8_t(qAlpha(px));
        }
    }
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            const size_t a = size_t(2 * y) * w + 2 * x;
            const size_t b = a + w;
            const size_t c = size_t(y) * (w / 2) + x;
            out.colour.plane[1][c] = uint8_t(std::lround((u[a] + u[a + 1] + u[b] + u[b + 1]) / 4));
            out.colour.plane[2][c] = uint8_t(std::lround((v[a] + v[a + 1] + v[b] + v[b + 1]) / 4));
            // Adding 2 rounds to nearest: an edge block with alphas 255, 255, 0, 0 gives 512 / 4 =
            // 128.
            out.chromaAlpha[c] = uint8_t((out.alpha[a] + out.alpha[a + 1] + out.alpha[b] + out.alpha[b + 1] + 2) / 4);
        }
    }
}

// Mixes in place by coverage; the 127 rounds to nearest. Coverage 0 keeps the target byte and 255
// replaces it, while 235 over 16 at coverage 128 gives 32239 / 255 = 126. Halved chroma offsets
// are exact because the rect is even.
void blendOverlay(const PreparedOverlay& overlay, const YuvPlanes& target)
{
    for (int p = 0; p < 3; ++p) {
        const int shift = p == 0 ? 0 : 1;
        const int w = overlay.rect.width() >> shift;
        const int h = overlay.rect.height() >> shift;
        const std::vector<uint8_t>& alpha = p == 0 ? overlay.alpha : overlay.chromaAlpha;
        for (int y = 0; y < h; ++y) {
            uint8_t* dst = target.data[p] + size_t((overlay.rect.y() >> shift) + y) * target.stride[p]
                + (overlay.rect.x() >> shift);
            const uint8_t* src = overlay.colour.plane[p].data() + size_t(y) * w;
            const uint8_t* a = alpha.data() + size_t(y) * w;
            for (int x = 0; x < w; ++x)
                dst[x] = uint8_t((src[x] * a[x] + dst[x] * (255 - a[x]) + 127) / 255);
        }
    }
}

void fillBlack(const YuvPlanes& target, const QSize& canvas)
{
    for (int p = 0; p < 3; ++p) {
        const int w = p == 0 ? canvas.width() : canvas.width() / 2;
        const int h = p == 0 ? canvas.height() : canvas.height() / 2;
        for (int y = 0; y < h; ++y)
            std::memset(target.data[p] + size_t(y) * target.stride[p], p == 0 ? blackY : blackChroma, w);
    }
}

} // namespace

struct FrameRenderer::State {
    // Kept per composition source, at the same index. There is one decoder in it, so pieces using
    // different streams of one source make converted reopen it at each switch.
    struct Source {
        std::unique_ptr<AvVideoDecoder> decoder;
        int stream = -1;
        SwsPtr sws;
        quint64 convertedSerial = 0;
        QSize convertedSize;
        Planes upright;
        Planes turned;
    };

    MediaComposition composition;
    Overlays overlays;
    Decoding decoding = Decoding::everyFrame;
    quint64 pictureId = 0;
    std::vector<Source> sources;
    std::vector<PreparedOverlay> prepared;
    // The last piece found, tried first because neighbouring times usually share a piece. pieceAt
    // checks it, so a stale value costs just a search.
    int pieceHint = 0;
    Planes canvasPlanes;
    SwsPtr toRgb;

    // The source picture for `piece` at `sourceSec`, at the piece's target size and upright;
    // nothing when the stream holds no frame. Valid until the next call.
    Result<std::optional<PlaneView>, MediaError> converted(const CompositionVideoPiece& piece, double sourceSec);
    const CompositionVideoPiece* pieceAt(qint64 ticks);
};

// Needs pieces sorted by start and not overlapping: the search finds the first one starting after
// `ticks`, which leaves its predecessor as the sole candidate. With pieces [0, 100) and [150,
// 250), tick 120 falls in the gap and gives null, while tick 150 gives the second. An empty list
// gives null too.
const CompositionVideoPiece* FrameRenderer::State::pieceAt(qint64 ticks)
{
    const QList<CompositionVideoPiece>& pieces = composition.video;
    const auto covers
        = [ticks](const CompositionVideoPiece& p) { return p.atTicks <= ticks && ticks < p.atTicks + p.lengthTicks; };
    if (pieceHint < pieces.size() && covers(pieces[pieceHint]))
        return &pieces[pieceHint];
    const auto after = std::upper_bound(
        pieces.begin(), pieces.end(), ticks, [](qint64 t, const CompositionVideoPiece& p) { return t < p.atTicks; });
    if (after == pieces.begin())
        return nullptr;
    const auto found = std::prev(after);
    if (!covers(*found))
        return nullptr;
    pieceHint = int(found - pieces.begin());
    return &*found;
}

Result<std::optional<PlaneView>, MediaError> FrameRenderer::State::converted(
    const CompositionVideoPiece& piece, double sourceSec)
{
    Source& source = sources[size_t(piece.source)];
    const CompositionSource& description = composition.sources[piece.source];
    if (!source.decoder || source.stream != piece.stream) {
        Result<std::unique_ptr<AvVideoDecoder>, MediaError> opened
            = AvVideoDecoder::open(description.path, piece.stream, decoding == Decoding::keyFramesOnly);
        if (!opened.ok())
            return opened.error();
        source.decoder = std::move(opened).value();
        source.stream = piece.stream;
        // Serials of the old decoder say nothing about the new one's frames; keeping the number
        // could make a stale picture look current.
        source.convertedSerial = 0;
    }
    Result<const AVFrame*, MediaError> frame = source.decoder->frameAt(sourceSec);
    if (!frame.ok())
        return frame.error();
    const AVFrame* picture = frame.value();
    if (!picture)
        return std::optional<PlaneView>();
    const QSize size = piece.target.size();
    const int rotation = description.rotation;
    // A recording's own frames usually are canvas pixels already (4:2:0, limited range,
    // BT.709, the canvas size): used as they are, without a copy.
    if (rotation == 0 && picture->format == AV_PIX_FMT_YUV420P && !isFullRange(picture)
        && swsColorspace(picture) == SWS_CS_ITU709 && QSize(picture->width, picture->height) == size) {
        PlaneView view;
        for (int p = 0; p < 3; ++p) {
            view.data[p] = picture->data[p];
            view.stride[p] = picture->linesize[p];
        }
        return std::optional<PlaneView>(view);
    }
    // A timeline at 60 frames per second over a 30 per second source asks for the same frame
    // twice, and it is scaled once. Rotation needs no check, being fixed per source.
    if (source.convertedSerial == source.decoder->frameSerial() && source.convertedSize == size)
        return std::optional<PlaneView>(viewOf(source.upright));

    const bool sideways = rotation == 90 || rotation == 270;
    // Scaling comes before turning, so a sideways source bound for 608 x 1080 is first scaled to
    // 1080 x 608.
    const QSize scaled = sideways ? size.transposed() : size;
    source.upright.resize(size.width(), size.height());
    Planes& direct = rotation == 0 ? source.upright : source.turned;
    direct.resize(scaled.width(), scaled.height());
    // swscale takes the context over and either returns it or frees it and makes another when
    // sizes or formats differ. Without the release the old one would be freed twice.
    source.sws.reset(
        sws_getCachedContext(source.sws.release(), picture->width, picture->height, AVPixelFormat(picture->format),
            scaled.width(), scaled.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!source.sws)
        return MediaError::failed(QStringLiteral("не удалось преобразовать кадр"));
    // Set for each conversion, because the context cache compares sizes, formats and flags but not
    // matrix or range. The output is BT.709 limited range like the canvas; 0 and 1 << 16 leave
    // brightness, contrast and saturation unchanged.
    sws_setColorspaceDetails(source.sws.get(), sws_getCoefficients(swsColorspace(picture)), isFullRange(picture),
        sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    uint8_t* planes[4] = {direct.plane[0].data(), direct.plane[1].data(), direct.plane[2].data(), nullptr};
    int strides[4] = {direct.stride(0), direct.stride(1), direct.stride(2), 0};
    sws_scale(source.sws.get(), picture->data, picture->linesize, 0, picture->height, planes, strides);
    if (rotation != 0)
        rotatePlanes(source.turned, rotation, source.upright);
    source.convertedSerial = source.decoder->frameSerial();
    source.convertedSize = size;
    return std::optional<PlaneView>(viewOf(source.upright));
}

FrameRenderer::FrameRenderer(MediaComposition composition, Overlays overlays, Decoding decoding)
    : state(std::make_unique<State>())
{
    state->decoding = decoding;
    state->composition = std::move(composition);
    state->overlays = overlays;
    // Sized from the stored composition, since the parameter has been moved from. Source and
    // overlay indexes then address these slots directly.
    state->sources.resize(size_t(state->composition.sources.size()));
    state->prepared.resize(size_t(state->composition.overlays.size()));
}

FrameRenderer::~FrameRenderer() = default;

const MediaComposition& FrameRenderer::composition() const
{
    return state->composition;
}

// Zero means black, or no render yet; overlays do not affect it.
quint64 FrameRenderer::pictureId() const
{
    return state->pictureId;
}

// `target` must have planes of the canvas size. A source error returns before anything is written,
// leaving `target` and pictureId as they were. The value on success is true in every case.
Result<bool, MediaError> FrameRenderer::render(qint64 ticks, const YuvPlanes& target)
{
    const QSize canvas = state->composition.canvas;
    const CompositionVideoPiece* piece = state->pieceAt(ticks);
    std::optional<PlaneView> picture;
    QRect rect;
    if (piece && piece->source >= 0 && piece->source < state->composition.sources.size()) {
        rect = evenRect(piece->target, canvas);
        if (!rect.isEmpty()) {
            CompositionVideoPiece even = *piece;
            even.target = rect;
            // Pieces play at source speed: one placed at tick 1000 with sourceTicks 5000 shows
            // source tick 5200 at tick 1200.
            const double sourceSec = MediaTime::seconds(piece->sourceTicks + (ticks - piece->atTicks));
            Result<std::optional<PlaneView>, MediaError> converted = state->converted(even, sourceSec);
            if (!converted.ok())
                return converted.error();
            picture = converted.value();
        }
    }
    // Source index in the high bits, the decoder's frame count below: unique per picture.
    state->pictureId = picture
        ? (quint64(piece->source + 1) << 40) ^ state->sources[size_t(piece->source)].decoder->frameSerial()
        : 0;
    // Skipped when the picture will cover the whole canvas. Otherwise it must precede the copy, or
    // it would erase the picture.
    if (!picture || rect != QRect(QPoint(0, 0), canvas))
        fillBlack(target, canvas);
    if (picture) {
        for (int p = 0; p < 3; ++p) {
            const int shift = p == 0 ? 0 : 1;
            const int w = rect.width() >> shift;
            for (int y = 0; y < rect.height() >> shift; ++y)
                std::memcpy(target.data[p] + size_t((rect.y() >> shift) + y) * target.stride[p] + (rect.x() >> shift),
                    picture->data[p] + size_t(y) * picture->stride[p], size_t(w));
        }
    }
    if (state->overlays == Overlays::draw) {
        // List order is stacking order: later overlays blend over earlier ones.
        for (qsizetype i = 0; i < state->composition.overlays.size(); ++i) {
            const CompositionOverlay& overlay = state->composition.overlays[i];
            if (ticks < overlay.atTicks || ticks >= overlay.atTicks + overlay.lengthTicks)
                continue;
            PreparedOverlay& prepared = state->prepared[size_t(i)];
            if (!prepared.ready)
                prepareOverlay(overlay, canvas, prepared);
            if (!prepared.rect.isEmpty())
                blendOverlay(prepared, target);
        }
    }
    return true;
}

Result<QImage, MediaError> FrameRenderer::image(qint64 ticks)
{
    const QSize canvas = state->composition.canvas;
    Planes& planes = state->canvasPlanes;
    planes.resize(canvas.width(), canvas.height());
    YuvPlanes target;
    for (int p = 0; p < 3; ++p) {
        target.data[p] = planes.plane[p].data();
        target.stride[p] = planes.stride(p);
    }
    Result<bool, MediaError> drawn = render(ticks, target);
    if (!drawn.ok())
        return drawn.error();
    // Two spare rows: swscale's vector code may write a little past the last one.
    QImage image(canvas.width(), canvas.height() + 2, QImage::Format_RGB32);
    state->toRgb.reset(sws_getCachedContext(state->toRgb.release(), canvas.width(), canvas.height(), AV_PIX_FMT_YUV420P,
        canvas.width(), canvas.height(), AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!state->toRgb)
        return MediaError::failed(QStringLiteral("не удалось преобразовать кадр"));
    // Limited range in, full range out: luma 16 becomes RGB 0 and 235 becomes 255.
    sws_setColorspaceDetails(state->toRgb.get(), sws_getCoefficients(SWS_CS_ITU709), 0,
        sws_getCoefficients(SWS_CS_ITU709), 1, 0, 1 << 16, 1 << 16);
    uint8_t* out[4] = {image.bits(), nullptr, nullptr, nullptr};
    int outStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(state->toRgb.get(), target.data, target.stride, 0, canvas.height(), out, outStride);
    return image.copy(0, 0, canvas.width(), canvas.height());
}
