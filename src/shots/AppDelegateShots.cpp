// The screenshot route of the application delegate: every screenshot command (menu, welcome
// window, hot keys, links, the mode panel, the cards) ends in one of these entry points, which
// pick the area, window or screen and hand the capture to grab() and deliver(). The two text
// commands read the selected area or a photo instead of keeping a picture.
#include "app/shell/AppDelegate.h"

#include "app/controls/Toast.h"
#include "app/prefs/GeometryString.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/AllInOne.h"
#include "capture/AreaSelector.h"
#include "capture/Capture.h"
#include "capture/Countdown.h"
#include "capture/FreezeFrame.h"
#include "capture/ShotOutput.h"
#include "capture/WindowPicker.h"
#include "platform/SystemSound.h"
#include "shots/DesktopIcons.h"
#include "shots/ImageChooser.h"
#include "shots/PinBoard.h"
#include "shots/PreviewWindow.h"
#include "shots/RecognizedCopy.h"
#include "shots/ShotRoute.h"
#include "shots/ShotTiming.h"
#include "shots/TextCaptureSwitches.h"
#include "shots/TextGrab.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint64_t kLiveDelayMs = 80;

// A screen's whole frame in desktop coordinates, as the screens are laid out now.
QRectF desktopFrameOf(const ScreenInfo& screen)
{
    const ScreenLayout layout = ScreenLayout::current();
    return layout.desktopFromCapture(layout.captureFromQt(QRectF(screen.frame)));
}

// The whole screen; frame and pointer preference read when the capture starts.
AppDelegate::ShotCapture screenCapture(ScreenInfo screen)
{
    return [screen] {
        return Capture::imageIn(desktopFrameOf(screen), PrefStore::shared().boolValue(PrefKey::shotCursor));
    };
}

QCoro::Task<CaptureResult<QImage>> framedWindow(ShareableWindow window, double scale)
{
    QCoro::Task<CaptureResult<QImage>> capturing = Capture::imageOf(window);
    CaptureResult<QImage> result = co_await capturing;
    if (!result.ok())
        co_return result;
    co_return ShotOutput::framed(result.value(), scale);
}

// A capture that is there already: the frozen pixels.
QCoro::Task<CaptureResult<QImage>> ready(QImage image)
{
    co_return image;
}

void rememberArea(const QRectF& rect)
{
    PrefStore::shared().set(PrefKey::shotLastArea, GeometryString::fromRect(rect));
}

} // namespace

void AppDelegate::frozenSelected(const QRectF& rect, std::optional<AfterShot> override)
{
    rememberArea(rect);
    const std::optional<QImage> image = freeze->crop(rect);
    freeze->hide();
    if (!image) {
        SystemSound::beep();
        return;
    }
    // Finished and encoded off the main thread, as a live capture is.
    grab(0, ShotRoute::scale(rect), override, [image = *image] { return ready(image); });
}

QCoro::Task<bool> AppDelegate::showFrozen(QPointer<AppDelegate> self)
{
    QCoro::Task<CaptureResult<QList<LoupeShot>>> showing = self->freeze->show();
    const CaptureResult<QList<LoupeShot>> shown = co_await showing;
    if (!self)
        co_return false;
    self->freezing = false;
    if (!shown.ok()) {
        self->freeze->hide();
        self->report(shown.error().captureError());
        co_return false;
    }
    co_return true;
}

QCoro::Task<> AppDelegate::frozenSelection(QPointer<AppDelegate> self, std::optional<AfterShot> override)
{
    QCoro::Task<bool> freezing = showFrozen(self);
    if (!co_await freezing || !self)
        co_return;
    const bool began = self->selector->begin(
        self->freeze->shots(), false,
        [self, override](QRectF rect) {
            if (self)
                self->frozenSelected(rect, override);
        },
        [self] {
            if (self)
                self->freeze->hide();
        });
    // A selection that did not start leaves no frozen screens behind.
    if (!began)
        self->freeze->hide();
}

// The text capture's selection ended on `rect`: the frozen pixels there are read with the
// switches as they stand now. No "shot.lastArea" is written for text.
void AppDelegate::textSelected(const QRectF& rect, TextCaptureSwitches switches)
{
    const std::optional<QImage> image = freeze->crop(rect);
    freeze->hide();
    if (!image) {
        Toast::show(u"Не получилось снять выделенное — попробуйте ещё раз"_s);
        return;
    }
    RecognizedCopy::readAndCopy(*image, switches.breaks, switches.append);
}

QCoro::Task<> AppDelegate::textSelection(QPointer<AppDelegate> self)
{
    QCoro::Task<bool> freezing = showFrozen(self);
    if (!co_await freezing || !self)
        co_return;
    AreaSelector* selector = self->selector.get();
    // Another route's selection began while the screens froze: its hint and keys stay its own.
    if (selector->isBusy()) {
        self->freeze->hide();
        selector->bringToFront();
        co_return;
    }
    auto switches = std::make_shared<TextCaptureSwitches>();
    switches->breaks = self->defaults.boolValue(PrefKey::ocrBreaks);
    const QPointer<AreaSelector> weakSelector(selector);
    selector->setOnKey([switches, weakSelector](quint16 keyCode) {
        if (!switches->toggle(keyCode))
            return false;
        if (weakSelector)
            weakSelector->setHint(switches->hint());
        return true;
    });
    selector->setHint(switches->hint());
    const bool began = selector->begin(
        self->freeze->shots(), false,
        [self, switches](QRectF rect) {
            if (self)
                self->textSelected(rect, *switches);
        },
        [self] {
            if (self)
                self->freeze->hide();
        });
    if (!began) {
        selector->setOnKey({});
        selector->setHint(std::nullopt);
        self->freeze->hide();
    }
}

void AppDelegate::selectArea(std::optional<AfterShot> override)
{
    if (!hasAccess())
        return;
    if (selector->isBusy() || freezing) {
        selector->bringToFront();
        return;
    }
    QPointer<AppDelegate> self(this);
    if (defaults.boolValue(PrefKey::shotFreeze)) {
        freezing = true;
        frozenSelection(self, override);
        return;
    }
    selector->begin(std::nullopt, true, [self, override](QRectF rect) {
        if (!self)
            return;
        rememberArea(rect);
        self->grab(kLiveDelayMs, ShotRoute::scale(rect), override, [rect] { return Capture::imageIn(rect, false); });
    });
}

void AppDelegate::captureArea()
{
    selectArea(std::nullopt);
}

void AppDelegate::captureLastArea()
{
    if (!hasAccess())
        return;
    const std::optional<QRectF> rect = lastArea();
    if (!rect)
        return;
    grab(0, ShotRoute::scale(*rect), std::nullopt, [rect = *rect] { return Capture::imageIn(rect, false); });
}

void AppDelegate::captureScreen()
{
    qCDebug(shotTiming, "route at %lld", QDateTime::currentMSecsSinceEpoch());
    if (!hasAccess())
        return;
    const std::optional<ScreenInfo> screen = Capture::screenUnderCursor();
    if (!screen) {
        SystemSound::beep();
        return;
    }
    grab(0, screen->scale, std::nullopt, screenCapture(*screen));
}

void AppDelegate::captureWindow()
{
    if (!hasAccess())
        return;
    QPointer<AppDelegate> self(this);
    picker->begin(
        [self](const ShareableWindow& window) {
            if (!self)
                return;
            const double windowScale = ShotRoute::scale(Capture::appKitRect(window.frame));
            self->grab(
                0, windowScale, std::nullopt, [window, windowScale] { return framedWindow(window, windowScale); });
        },
        [self](CaptureError error) {
            if (self)
                self->report(error);
        });
}

void AppDelegate::captureTimed()
{
    if (!hasAccess())
        return;
    // The screen under the pointer now, not when the count ends.
    const std::optional<ScreenInfo> screen = Capture::screenUnderCursor();
    if (!screen)
        return;
    QPointer<AppDelegate> self(this);
    countdown->run(ShotRoute::timerSeconds(defaults.intValue(PrefKey::shotTimer)), *screen, std::nullopt,
        u"снимок через"_s, [self, screen = *screen] {
            if (self)
                self->grab(0, screen.scale, std::nullopt, screenCapture(screen));
        });
}

void AppDelegate::showAllInOne()
{
    QPointer<AppDelegate> self(this);
    const auto run = [self](void (AppDelegate::*method)()) {
        return [self, method] {
            if (self)
                (self.data()->*method)();
        };
    };
    const AllInOne::Section shots {u"Снимок"_s,
        {
            {u"area"_s, u"Область"_s, u"viewfinder"_s, run(&AppDelegate::captureArea)},
            {u"window"_s, u"Окно"_s, u"macwindow"_s, run(&AppDelegate::captureWindow)},
            {u"screen"_s, u"Экран"_s, u"display"_s, run(&AppDelegate::captureScreen)},
            {u"timer"_s, u"С таймером"_s, u"timer"_s, run(&AppDelegate::captureTimed)},
            {u"text"_s, u"Текст"_s, u"text.viewfinder"_s, run(&AppDelegate::captureText)},
        }};
    const AllInOne::Section recordings {u"Запись"_s,
        {
            {u"recArea"_s, u"Область"_s, u"video"_s, run(&AppDelegate::recordArea)},
            {u"recWindow"_s, u"Окно"_s, u"macwindow.badge.plus"_s, run(&AppDelegate::recordWindow)},
            {u"recScreen"_s, u"Экран"_s, u"video.badge.ellipsis"_s, run(&AppDelegate::recordScreen)},
            {u"voice"_s, u"Голос"_s, u"mic"_s, run(&AppDelegate::recordVoice)},
        }};
    allInOne->show({shots, recordings});
}

// Text capture always selects on frozen screens, whatever "shot.freeze" says, and shares the
// one "freezing" flag with the area screenshot.
void AppDelegate::captureText()
{
    if (!hasAccess())
        return;
    if (selector->isBusy() || freezing) {
        selector->bringToFront();
        return;
    }
    freezing = true;
    textSelection(QPointer<AppDelegate>(this));
}

void AppDelegate::textFromPhoto()
{
    const std::optional<QUrl> file = chooseImageURL();
    if (!file)
        return;
    const std::optional<QImage> image = TextGrab::upright(*file);
    if (!image) {
        Toast::show(u"Не получилось открыть это фото"_s);
        return;
    }
    Toast::show(u"Распознаю текст…"_s);
    // A photo is never appended, and its line breaks follow "ocr.breaks".
    RecognizedCopy::readAndCopy(*image, std::nullopt, false);
}

void AppDelegate::openImage()
{
    const std::optional<QImage> image = chooseImageFile();
    if (!image || image->isNull())
        return;
    preview->show(Shot {*image, 1.0, {}, {}});
}

void AppDelegate::pinImage()
{
    if (const std::optional<QImage> image = chooseImageFile())
        pins->pin(*image, imagePointSize(*image));
}

void AppDelegate::toggleDesktopIcons()
{
    if (!DesktopIcons::switchable()) {
        Toast::show(DesktopIcons::notSwitchableText());
        return;
    }
    DesktopIcons::toggle();
}

std::optional<QRectF> AppDelegate::lastArea() const
{
    const QString stored = defaults.string(PrefKey::shotLastArea);
    if (stored.isEmpty())
        return std::nullopt;
    const QRectF rect = GeometryString::toRect(stored);
    if (rect.isEmpty())
        return std::nullopt;
    return rect;
}
