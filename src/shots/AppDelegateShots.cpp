// The screenshot route of the application delegate. Commands arrive here from the menu, the
// welcome window, hot keys and the cards; screen capture is not part of this build yet, so
// they end without doing anything.
#include "app/AppDelegate.h"

#include "app/GeometryString.h"
#include "app/PrefKeys.h"
#include "app/PrefStore.h"
#include "shots/DesktopIcons.h"

void AppDelegate::selectArea(std::optional<AfterShot> override)
{
    (void)override;
}

void AppDelegate::captureWindow() {}

void AppDelegate::captureScreen() {}

void AppDelegate::upload(const Shot& shot, std::function<void()> then)
{
    (void)shot;
    (void)then;
}

void AppDelegate::showAllInOne() {}

void AppDelegate::captureArea()
{
    selectArea(std::nullopt);
}

void AppDelegate::captureLastArea() {}

void AppDelegate::captureTimed() {}

void AppDelegate::captureText() {}

void AppDelegate::textFromPhoto() {}

void AppDelegate::openImage() {}

void AppDelegate::pinImage() {}

void AppDelegate::toggleDesktopIcons()
{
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
