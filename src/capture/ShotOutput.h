#pragma once

#include "capture/Shot.h"

#include <QImage>

#include <functional>

// What happens to a captured bitmap before it is a finished shot: a window shot framed on a
// backdrop, then every shot reduced, colour-converted and bordered as the preferences say.
// Every failure gives the input back untouched. Main thread only.
namespace ShotOutput {

struct FinishOptions {
    bool scale1x = false; // "shot.scale1x": shots of more than 1 pixel per point down to 1
    bool srgb = false;    // "shot.srgb"
    bool border = false;  // "shot.border": the outermost pixels under black at 25 %
};
FinishOptions finishOptions(); // from the preferences

// The finished shot of `image` taken at `scale`. Without any switch that applies, the very
// same image (no redraw); otherwise one redraw: reduced to trunc(W ÷ scale) × trunc(H ÷
// scale) at scale 1 by area averaging, converted to sRGB (when the image carries another
// colour space), then bordered.
Shot finish(const QImage& image, double scale);
Shot finish(const QImage& image, double scale, const FinishOptions& options);

// The widest margin, in points, that framing uses (the settings slider's end).
inline constexpr int kMaxPadding = 120;

struct FrameOptions {
    long long background = 1;          // "win.background": 0 frames the window, anything else leaves it alone
    long long padding = 40;            // "win.padding", in points; clamped to 0…kMaxPadding
    long long backdrop = 0;            // "shot.backdrop": below 1 the wallpaper, 1 to 7 a gradient
    std::function<QImage()> wallpaper; // asked only for the wallpaper backdrop
};
FrameOptions frameOptions(); // from the preferences, with Wallpaper::image()

// A window shot on its backdrop with trunc(padding × scale) pixels of it on every side: the
// wallpaper scaled to cover the canvas and centred (coral without one), or a gradient; the
// window itself unscaled on top. The input when "win.background" is not 0.
QImage framed(const QImage& image, double scale);
QImage framed(const QImage& image, double scale, const FrameOptions& options);

} // namespace ShotOutput
