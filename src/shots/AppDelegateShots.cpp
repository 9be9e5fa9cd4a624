// The screenshot route of the application delegate. Commands arrive here from the menu, the
// welcome window and the cards; screen capture is not part of this build yet, so they end
// without doing anything.
#include "app/AppDelegate.h"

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
