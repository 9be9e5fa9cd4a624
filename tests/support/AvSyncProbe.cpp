/*
 * Measures how far a clip's beeps and flashes lie apart at the speakers and on the screen. The
 * capture callback and the pixel thread, or notePicture, fill one shared state under its mutex;
 * the const readers copy from it and work out onsets, offsets and gaps afterwards. Sound is kept
 * as one unbroken run of mono frames, so a frame's time comes from its index and the time placed
 * on the first sample.
 */
#include "support/AvSyncProbe.h"

#include "platform/AudioCapture.h"
#include "platform/MonotonicClock.h"
#include "support/MediaFixtures.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

constexpr int rateHz = 48000;
constexpr float loud = 0.1f;
constexpr std::int64_t quietBeforeBeepUs = 300'000;

} // namespace

// Held by shared_ptr because the capture callback and the watcher thread each keep a reference of
// their own. The mutex guards everything except `stop`, which is atomic so that the watcher can
// poll it without locking.
struct AvSyncProbe::State {
    std::atomic<bool> stop = false;
    mutable std::mutex mutex;
    // The sound as mono, and for each block its first frame and its stamp.
    std::vector<float> sound;
    std::vector<std::pair<std::int64_t, std::int64_t>> blocks;
    std::vector<std::int64_t> flashes;
    // The last value given to notePicture; the watcher thread tracks its own brightness in a
    // local.
    bool bright = false;
};

AvSyncProbe::AvSyncProbe()
    : m_state(std::make_shared<State>())
{
}

AvSyncProbe::~AvSyncProbe()
{
    stop();
}

QString AvSyncProbe::start(const QString& monitor, QPoint pixel)
{
    Result<std::unique_ptr<AudioCapture>> capture = AudioCapture::open(
        monitor, {rateHz, 2}, [state = m_state](const float* interleaved, int frames, std::int64_t firstUs) {
            std::lock_guard lock(state->mutex);
            // Noted before the samples are appended, so the size is the index of this block's
            // first frame: two blocks of 480 frames get 0 and 480.
            state->blocks.emplace_back(std::int64_t(state->sound.size()), firstUs);
            for (int i = 0; i < frames; ++i)
                state->sound.push_back(0.5f * (interleaved[2 * i] + interleaved[2 * i + 1]));
        });
    if (!capture.ok())
        return capture.error().message;
    m_capture = std::move(capture).value();
    // QPoint::isNull holds for (0, 0), so the top-left pixel of the root counts as no pixel.
    if (pixel.isNull())
        return {};

    m_watcher = std::thread([state = m_state, pixel] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            // XCB returns a connection object even when connecting failed, and it still has to be
            // released.
            xcb_disconnect(c);
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        bool bright = false;
        while (!state->stop.load()) {
            const std::int64_t asked = MonotonicClock::nowUs();
            xcb_get_image_reply_t* reply = xcb_get_image_reply(c,
                xcb_get_image(
                    c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(pixel.x()), std::int16_t(pixel.y()), 1, 1, ~0u),
                nullptr);
            const std::int64_t answered = MonotonicClock::nowUs();
            if (reply && xcb_get_image_data_length(reply) >= 3) {
                const uint8_t* p = xcb_get_image_data(reply);
                // Two thresholds keep one flash from counting twice: the darkest channel must pass
                // 200 to turn bright, and the brightest must fall below 60 to turn dark. Levels
                // between them change nothing, and pure red never counts as bright.
                const int level = std::min({int(p[0]), int(p[1]), int(p[2])});
                const int top = std::max({int(p[0]), int(p[1]), int(p[2])});
                if (!bright && level > 200) {
                    bright = true;
                    std::lock_guard lock(state->mutex);
                    // The pixel was read somewhere within the round trip, so the midpoint is
                    // taken: asked at 1000 and answered at 1400 gives 1200.
                    state->flashes.push_back((asked + answered) / 2);
                } else if (bright && top < 60) {
                    bright = false;
                }
            }
            std::free(reply);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        xcb_disconnect(c);
    });
    return {};
}

void AvSyncProbe::notePicture(std::int64_t us, bool bright)
{
    std::lock_guard lock(m_state->mutex);
    // Only the change from dark to bright is a flash; further bright pictures add nothing until a
    // dark one comes.
    if (bright && !m_state->bright)
        m_state->flashes.push_back(us);
    m_state->bright = bright;
}

void AvSyncProbe::stop()
{
    // The flag must be set before the join, or the watcher would loop on. A second call, such as
    // the destructor's, finds nothing left to stop, and the recorded data stays readable.
    m_state->stop = true;
    if (m_watcher.joinable())
        m_watcher.join();
    if (m_capture) {
        m_capture->stop();
        m_capture.reset();
    }
}

std::vector<float> AvSyncProbe::sound(std::int64_t* firstUs) const
{
    std::lock_guard lock(m_state->mutex);
    *firstUs = 0;
    if (m_state->blocks.empty())
        return {};
    // A block may be handed over late (a busy machine), never early: the earliest stamp, less
    // the sound before it, places the first sample.
    *firstUs = m_state->blocks.front().second;
    // A block at frame 4800 stamped 1,120,000 puts the first sample at 1,020,000, which wins over
    // a first block stamped 1,050,000.
    for (const auto& [frame, stamp] : m_state->blocks)
        *firstUs = std::min(*firstUs, stamp - frame * 1'000'000 / rateHz);
    return m_state->sound;
}

std::vector<std::int64_t> AvSyncProbe::beeps() const
{
    std::int64_t firstUs = 0;
    const std::vector<float> sound = this->sound(&firstUs);
    std::vector<std::int64_t> onsets;
    // Far enough back that a loud sample at the very start counts as an onset.
    std::int64_t lastLoud = -quietBeforeBeepUs * rateHz;
    for (size_t i = 0; i < sound.size(); ++i) {
        if (std::abs(sound[i]) < loud)
            continue;
        const auto at = std::int64_t(i);
        if ((at - lastLoud) * 1'000'000 / rateHz >= quietBeforeBeepUs)
            onsets.push_back(firstUs + at * 1'000'000 / rateHz);
        // Moved on by every loud sample, so the zero crossings inside a tone never add up to the
        // 300 ms of quiet (14,400 frames) that a new onset needs.
        lastLoud = at;
    }
    return onsets;
}

std::vector<std::int64_t> AvSyncProbe::flashes() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->flashes;
}

AvSyncProbe::Offsets AvSyncProbe::offsets(std::int64_t sinceUs) const
{
    const std::vector<std::int64_t> heard = beeps();
    std::vector<std::int64_t> seen = flashes();
    // Only flashes are filtered; beeps before `sinceUs` are still counted and may still find a
    // partner.
    std::erase_if(seen, [&](std::int64_t flash) { return flash < sinceUs; });
    Offsets result;
    result.beeps = int(heard.size());
    result.flashes = int(seen.size());
    for (std::int64_t beep : heard) {
        std::int64_t best = -1;
        for (std::int64_t flash : seen) {
            if (best < 0 || std::llabs(beep - flash) < std::llabs(beep - best))
                best = flash;
        }
        // Positive means the sound came late: a beep at 2,040,000 and a flash at 2,000,000 give 40
        // ms. Two beeps may share one flash.
        if (best >= 0 && std::llabs(beep - best) < 500'000)
            result.offsetsMs.push_back(double(beep - best) / 1000);
    }
    return result;
}

double AvSyncProbe::Offsets::medianAbsMs() const
{
    if (offsetsMs.empty())
        return 0;
    std::vector<double> a;
    for (double o : offsetsMs)
        a.push_back(std::abs(o));
    std::sort(a.begin(), a.end());
    // With an even count this is the upper of the two middle values: 10, 20, 30, 40 gives 30.
    return a[a.size() / 2];
}

double AvSyncProbe::Offsets::worstAbsMs() const
{
    double worst = 0;
    for (double o : offsetsMs)
        worst = std::max(worst, std::abs(o));
    return worst;
}

std::vector<std::pair<std::int64_t, std::int64_t>> soundGaps(const AvSyncProbe& probe, int shortestMs)
{
    std::int64_t firstUs = 0;
    const std::vector<float> sound = probe.sound(&firstUs);
    // 240 frames, or 5 ms: exactly one period of the clip's 200 Hz hum, so its RMS does not depend
    // on where the window falls.
    const size_t window = rateHz / 200;
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps;
    std::optional<size_t> quietFrom;
    for (size_t from = 0; from + window <= sound.size(); from += window) {
        double sum = 0;
        for (size_t i = from; i < from + window; ++i)
            sum += double(sound[i]) * sound[i];
        const bool quiet = std::sqrt(sum / double(window)) < 0.005;
        if (quiet && !quietFrom)
            quietFrom = from;
        // A gap is written down only once sound returns, so silence running to the end of the
        // recording is not reported. Quiet from frame 4800 to 7200 counts as 50 ms.
        if (!quiet && quietFrom) {
            if ((from - *quietFrom) * 1000 / rateHz >= size_t(shortestMs))
                gaps.emplace_back(firstUs + std::int64_t(*quietFrom) * 1'000'000 / rateHz,
                    firstUs + std::int64_t(from) * 1'000'000 / rateHz);
            quietFrom.reset();
        }
    }
    return gaps;
}

QString makeFlashBeepClip(const QString& path, double seconds, const QString& size, int fps, double hum)
{
    const QString d = QString::number(seconds);
    // The tone and the white box share the condition mod(t,1) < 0.1, which makes them start
    // together. A hum heard at 0.1 or more would itself pass the `loud` threshold and hide the
    // quiet that beeps() looks for.
    const QString channel = QStringLiteral("if(lt(mod(t,1),0.1),0.5*sin(2*PI*1000*t),0)+%1*sin(2*PI*200*t)").arg(hum);
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("color=c=black:s=%1:r=%2:d=%3").arg(size).arg(fps).arg(d), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("aevalsrc='%1|%1':s=48000:d=%2").arg(channel, d),
        QStringLiteral("-vf"), QStringLiteral("drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t,1),0.1)'"),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QString::number(fps),
        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
        QStringLiteral("-shortest"), path});
}
