#pragma once

#include "app/prefs/AfterShot.h"

#include <functional>
#include <optional>

// The delegate's routes that hot keys and "quobix:" links end in, as the dispatcher calls
// them. An entry left empty is the delegate's own method of that name; tests fill some to
// see which route a command reaches without starting it.
struct AppRoutes {
    std::function<void()> showAllInOne;
    std::function<void()> toggleDesktopIcons;
    std::function<void(std::optional<AfterShot>)> selectArea;
    std::function<void()> captureLastArea;
    std::function<void()> captureScreen;
    std::function<void()> captureWindow;
    std::function<void()> captureTimed;
    std::function<void()> captureText;
    std::function<void()> recordArea;
    std::function<void()> recordWindow;
    std::function<void()> recordScreen;
    std::function<void()> recordVoice;
    std::function<void()> togglePause;
    std::function<void()> restartRecording;
};
