/*
 * Holds the registered defaults in one constant table and hands it out as two adjoining spans,
 * without copying. A row's place in the table, not its key, decides which span it falls in.
 * PrefStore::registerDefaults() walks a span and stores the field that the row's type selects, so
 * the Int row of "rec.quality" stores 1080 and its false and "" are fillers. A Bool row of false
 * reads the same as having no row, but it makes PrefStore::isRegistered() true for the key. The
 * spans point into static storage and stay valid while the program runs.
 */
#include "app/prefs/PrefDefaults.h"

#include "app/prefs/PrefKeys.h"

namespace {

using T = PrefType;

// Registered in this order at every launch: the recording defaults, then the rest.
const PrefDefault kDefaults[] = {
    // Recording.
    {PrefKey::mic, T::Bool, true, 0, ""},
    {PrefKey::sound, T::Bool, false, 0, ""},
    {PrefKey::recQuality, T::Int, false, 1080, ""},
    {PrefKey::recFps, T::Int, false, 30, ""},
    {PrefKey::recCursor, T::Bool, true, 0, ""},
    {PrefKey::recClicks, T::Bool, false, 0, ""},
    {PrefKey::recCountdown, T::Int, false, 3, ""},
    {PrefKey::recAutoUpload, T::Bool, false, 0, ""},
    {PrefKey::recMicDevice, T::String, false, 0, ""},
    {PrefKey::recFolder, T::String, false, 0, ""},
    // The rest.
    {PrefKey::appMenuIcon, T::Bool, true, 0, ""},
    {PrefKey::appDock, T::Bool, false, 0, ""},
    {PrefKey::urlEnabled, T::Bool, false, 0, ""},
    {PrefKey::agentEnabled, T::Bool, false, 0, ""},
    {PrefKey::histDays, T::Int, false, 7, ""},
    {PrefKey::aioRemember, T::Bool, false, 0, ""},
    {PrefKey::afterShotOverlay, T::Bool, true, 0, ""},
    {PrefKey::afterShotCopy, T::Bool, true, 0, ""},
    {PrefKey::afterShotSave, T::Bool, false, 0, ""},
    {PrefKey::afterShotUpload, T::Bool, false, 0, ""},
    {PrefKey::afterShotAnnotate, T::Bool, false, 0, ""},
    {PrefKey::afterShotPin, T::Bool, false, 0, ""},
    {PrefKey::afterRecOverlay, T::Bool, true, 0, ""},
    {PrefKey::afterRecCopy, T::Bool, false, 0, ""},
    {PrefKey::afterRecEditor, T::Bool, false, 0, ""},
    {PrefKey::afterRecOpen, T::Bool, false, 0, ""},
    {PrefKey::afterRecAgain, T::Bool, false, 0, ""},
    {PrefKey::shotHideIcons, T::Bool, false, 0, ""},
    {PrefKey::soundOn, T::Bool, false, 0, ""},
    {PrefKey::soundName, T::String, false, 0, "Tink"},
    {PrefKey::shotFormat, T::Int, false, 0, ""},
    {PrefKey::shotSrgb, T::Bool, false, 0, ""},
    {PrefKey::shotScale1x, T::Bool, true, 0, ""},
    {PrefKey::shotBorder, T::Bool, false, 0, ""},
    {PrefKey::shotTimer, T::Int, false, 5, ""},
    {PrefKey::shotCursor, T::Bool, false, 0, ""},
    {PrefKey::shotFreeze, T::Bool, true, 0, ""},
    {PrefKey::shotBackdrop, T::Int, false, 0, ""},
    {PrefKey::winBackground, T::Int, false, 1, ""},
    {PrefKey::winPadding, T::Int, false, 40, ""},
    {PrefKey::winShadow, T::Bool, false, 0, ""},
    {PrefKey::wallMode, T::Int, false, 0, ""},
    {PrefKey::wallPath, T::String, false, 0, ""},
    {PrefKey::crossMode, T::Bool, true, 0, ""},
    {PrefKey::crossLoupe, T::Bool, false, 0, ""},
    {PrefKey::nameAsk, T::Bool, false, 0, ""},
    {PrefKey::nameFormat, T::String, false, 0, "Снимок {дата} в {время}"},
    {PrefKey::name2x, T::Bool, false, 0, ""},
    {PrefKey::clipMode, T::Int, false, 0, ""},
    {PrefKey::quickPosition, T::Int, false, 0, ""},
    {PrefKey::quickActiveScreen, T::Bool, true, 0, ""},
    {PrefKey::quickSize, T::Int, false, 2, ""},
    {PrefKey::quickAutoClose, T::Bool, false, 0, ""},
    {PrefKey::quickAction, T::Int, false, 0, ""},
    {PrefKey::quickInterval, T::Int, false, 30, ""},
    {PrefKey::quickCloseDrag, T::Bool, true, 0, ""},
    {PrefKey::quickCloseUpload, T::Bool, true, 0, ""},
    {PrefKey::quickSaveAsk, T::Int, false, 0, ""},
    {PrefKey::annSmooth, T::Bool, true, 0, ""},
    {PrefKey::annShadow, T::Bool, false, 0, ""},
    {PrefKey::annInvert, T::Bool, false, 0, ""},
    {PrefKey::annExpand, T::Bool, false, 0, ""},
    {PrefKey::annRememberBg, T::Bool, false, 0, ""},
    {PrefKey::annLastBg, T::Int, false, 0, ""},
    {PrefKey::annColorNames, T::Bool, false, 0, ""},
    {PrefKey::annOnTop, T::Bool, true, 0, ""},
    {PrefKey::annDock, T::Bool, false, 0, ""},
    {PrefKey::ocrLang, T::Int, false, 0, ""},
    {PrefKey::ocrBreaks, T::Bool, true, 0, ""},
    {PrefKey::ocrLinks, T::Bool, false, 0, ""},
    {PrefKey::pinRound, T::Bool, true, 0, ""},
    {PrefKey::pinShadow, T::Bool, true, 0, ""},
    {PrefKey::pinBorder, T::Bool, false, 0, ""},
    {PrefKey::recPin, T::Bool, false, 0, ""},
    {PrefKey::recRememberArea, T::Bool, false, 0, ""},
    {PrefKey::recMenuTime, T::Bool, true, 0, ""},
    {PrefKey::recDim, T::Bool, true, 0, ""},
    {PrefKey::recScale1x, T::Bool, true, 0, ""},
    {PrefKey::recMono, T::Bool, false, 0, ""},
    {PrefKey::recAutoZoom, T::Bool, false, 0, ""},
    {PrefKey::recZoomLevel, T::Int, false, 20, ""},
    {PrefKey::recControls, T::Bool, true, 0, ""},
    {PrefKey::recDnd, T::Bool, false, 0, ""},
    {PrefKey::recKeys, T::Int, false, 0, ""},
    {PrefKey::recGifWidth, T::Int, false, 800, ""},
    {PrefKey::recGifFps, T::Int, false, 15, ""},
    {PrefKey::recTracks, T::Bool, false, 0, ""},
    {PrefKey::clipHistory, T::Bool, true, 0, ""},
    {PrefKey::clipKeep, T::Int, false, 2, ""},
    {PrefKey::clipTarget, T::Int, false, 0, ""},
    {PrefKey::clipPlain, T::Bool, false, 0, ""},
    {PrefKey::clipPlainMod, T::Int, false, 0, ""},
    {PrefKey::clipQuickMod, T::Int, false, 0, ""},
    {PrefKey::clipIgnoreConcealed, T::Bool, true, 0, ""},
    {PrefKey::clipIgnoreTransient, T::Bool, true, 0, ""},
};

// Rows under the "Recording" heading, mic to recFolder. It must change together with those rows:
// with an eleventh row added there and the count left at 10, recFolder would slip into others().
// It must also not exceed the table's length, since the subtraction in others() is unsigned and
// would wrap round to a huge count.
constexpr int kRecordingCount = 10;

} // namespace

// RecSettings::registerDefaults() passes this span to the store and then calls
// Prefs::registerDefaults() for the other one. Code that calls the latter alone leaves these ten
// keys without defaults, so "rec.fps" would read as 0 instead of 30.
std::span<const PrefDefault> PrefDefaults::recording()
{
    return {kDefaults, kRecordingCount};
}

// Some keys that begin with "rec." are here too, such as "rec.pin" and "rec.gifFps", because their
// rows stand below the first ten.
std::span<const PrefDefault> PrefDefaults::others()
{
    // Start and length come from the same constant, so the two spans neither overlap nor leave a
    // gap: of 95 rows, 10 go to recording() and 85 here. A row added at the end of the table is
    // picked up without any other change.
    return {kDefaults + kRecordingCount, std::size(kDefaults) - kRecordingCount};
}
