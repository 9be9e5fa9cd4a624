#include "recording/RecordSetup.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "capture/Capture.h"

#include <algorithm>
#include <cmath>

namespace RecordSetup {

namespace {

// Whole pixels of a scaled side. A product a hair below a whole number through binary
// rounding (2139 × 1280 ÷ 2139) still counts as that number.
int wholePixels(double value)
{
    return int(std::floor(value + 1e-6 * std::max(1.0, std::abs(value))));
}

int evenAtLeastTwo(double value)
{
    const int whole = wholePixels(value);
    const int even = whole - whole % 2;
    return even <= 2 ? 2 : even;
}

} // namespace

Prefs Prefs::current()
{
    PrefStore& store = PrefStore::shared();
    Prefs p;
    p.fps = store.intValue(PrefKey::recFps);
    p.quality = store.intValue(PrefKey::recQuality);
    p.maxSide = RecSettings::maxSide();
    p.scale1x = store.boolValue(PrefKey::recScale1x);
    p.cursor = store.boolValue(PrefKey::recCursor);
    p.clicks = store.boolValue(PrefKey::recClicks);
    p.mono = store.boolValue(PrefKey::recMono);
    p.dnd = store.boolValue(PrefKey::recDnd);
    p.hideIcons = store.boolValue(PrefKey::shotHideIcons);
    p.tracks = store.boolValue(PrefKey::recTracks);
    return p;
}

QSize fit(QSizeF points, double scale, long long quality, double maxSide)
{
    double w = points.width() * scale;
    double h = points.height() * scale;
    const double longest = std::max(w, h);
    if (!(longest > 0) || !(maxSide > 0))
        return {2, 2};
    if (scale > 1 && (quality == 1080 || quality == 1440) && longest > maxSide) {
        const double k = std::ceil(longest / 4096.0);
        w /= k;
        h /= k;
    } else if (longest > maxSide) {
        // The longest side becomes exactly maxSide; the other keeps the proportion.
        if (w >= h) {
            h = h * maxSide / w;
            w = maxSide;
        } else {
            w = w * maxSide / h;
            h = maxSide;
        }
    }
    return {evenAtLeastTwo(w), evenAtLeastTwo(h)};
}

int framesPerSecond(long long fps)
{
    if (fps < 2)
        return 1;
    return int(std::min<long long>(fps, 240));
}

int queueDepth(long long fps)
{
    return fps <= 30 ? 5 : 8;
}

double scaleFor(const QRectF& desktop, const ScreenLayout& layout)
{
    const qsizetype index = layout.largestOverlap(desktop);
    if (index < 0)
        return 2;
    return layout.screens().at(index).scale;
}

bool wantsTrack(bool microphone, bool allowed, bool systemAudio, bool tracks)
{
    return microphone && allowed && systemAudio && tracks;
}

MicRoute routeMicrophone(
    bool microphone, bool allowed, bool systemAudio, bool tracks, bool trackMade, const std::optional<QString>& device)
{
    MicRoute route;
    // No source: no microphone. The sound server's own default could be an output's monitor.
    if (!microphone || !allowed || !device)
        return route;
    route.device = device;
    if (wantsTrack(microphone, allowed, systemAudio, tracks) && trackMade)
        route.intoTrack = true;
    else
        route.intoStream = true;
    return route;
}

QList<quint32> excludedWindows(const ShareableContent& content, const Prefs& prefs, std::optional<quint32> keep)
{
    QList<quint32> ids;
    for (const ShareableWindow& window : Capture::own(content))
        ids.append(window.id);
    for (const ShareableWindow& window : Capture::desktopIcons(content, prefs.hideIcons))
        ids.append(window.id);
    if (prefs.dnd) {
        for (const ShareableWindow& window : content.windows) {
            if (window.isNotification)
                ids.append(window.id);
        }
    }
    if (keep)
        ids.removeAll(*keep);
    return ids;
}

QList<quint32> withOwnWindows(QList<quint32> listed, const QSet<quint32>& own, std::optional<quint32> keep)
{
    QList<quint32> added(own.cbegin(), own.cend());
    std::sort(added.begin(), added.end());
    for (quint32 id : added) {
        if (!listed.contains(id) && id != keep)
            listed.append(id);
    }
    return listed;
}

Result<Plan, RecordError> plan(const RecordTarget& target, const ShareableContent& content, const ScreenLayout& layout,
    const Prefs& prefs, bool hasCursorLog, std::optional<quint32> keyWindow)
{
    Plan plan;
    ScreenStreamSettings& s = plan.stream;
    QSizeF points;
    double scale = 1;
    const auto displayOf = [&](const QString& name) -> const ShareableDisplay* {
        for (const ShareableDisplay& display : content.displays) {
            if (display.id == name)
                return &display;
        }
        return nullptr;
    };

    switch (target.kind) {
    case RecordTarget::Kind::area: {
        const QRectF r = target.rect;
        const qsizetype index = layout.largestOverlap(r);
        if (index < 0 || !layout.overlaps(index, r))
            return RecordError::noDisplay();
        const ScreenInfo& screen = layout.screens().at(index);
        const ShareableDisplay* display = displayOf(screen.name);
        if (!display)
            return RecordError::noDisplay();
        const ScreenLayout::PixelArea pixels = layout.pixelArea(r, index);
        s.display = display->pixels;
        s.source = QRect(screen.nativeFrame.topLeft() + pixels.offset, pixels.size);
        s.excluded = excludedWindows(content, prefs, keyWindow);
        points = r.size();
        scale = screen.scale;
        break;
    }
    case RecordTarget::Kind::window: {
        const ShareableWindow* window = nullptr;
        for (const ShareableWindow& candidate : content.windows) {
            if (candidate.id == target.window)
                window = &candidate;
        }
        if (!window)
            return RecordError::failed(QStringLiteral("окно закрыто или свёрнуто"));
        s.window = window->id;
        scale = scaleFor(layout.desktopFromCapture(window->frame), layout);
        points = window->frame.size();
        if (target.crop) {
            const QRectF kept = *target.crop & QRectF(QPointF(0, 0), window->frame.size());
            if (!kept.isEmpty()) {
                points = kept.size();
                s.windowCrop = QRect(int(std::lround(kept.x() * scale)), int(std::lround(kept.y() * scale)),
                    ScreenLayout::pixelCount(kept.width(), scale), ScreenLayout::pixelCount(kept.height(), scale));
            }
        }
        break;
    }
    case RecordTarget::Kind::screen: {
        qsizetype index = -1;
        for (qsizetype i = 0; i < layout.screens().size(); ++i) {
            if (layout.screens().at(i).name == target.screen)
                index = i;
        }
        if (index < 0)
            return RecordError::noDisplay();
        const ScreenInfo& screen = layout.screens().at(index);
        const ShareableDisplay* display = displayOf(screen.name);
        if (!display)
            return RecordError::noDisplay();
        s.display = display->pixels;
        s.source = display->pixels;
        s.excluded = excludedWindows(content, prefs, keyWindow);
        points = screen.frame.size();
        scale = screen.scale;
        break;
    }
    }

    const bool oneX = prefs.scale1x && !hasCursorLog;
    s.size = fit(points, oneX ? 1 : scale, prefs.quality, prefs.maxSide);
    plan.outputSize = fit(points, prefs.scale1x ? 1 : scale, prefs.quality, prefs.maxSide);
    s.fps = framesPerSecond(prefs.fps);
    s.queueDepth = queueDepth(prefs.fps);
    s.showsCursor = prefs.cursor;
    s.showsClicks = prefs.cursor && prefs.clicks;
    s.channels = prefs.mono ? 1 : 2;
    return plan;
}

} // namespace RecordSetup
