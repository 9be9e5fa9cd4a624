#pragma once

#include "app/shell/AppRoutes.h"

#include <functional>
#include <memory>

class ClipboardWindow;
class HistoryWindow;
class PinBoard;
class PreviewWindow;
class QuickAccess;
class Recorder;
class SettingsWindow;
class StatusItem;
class VideoEditor;
class VoiceRecorder;
class WelcomeWindow;

// Controllers handed to the application delegate instead of the ones it would create; every
// part left empty is created as usual. Tests use it to watch the delegate at work.
struct AppParts {
    std::function<std::unique_ptr<StatusItem>()> makeStatusItem;
    std::unique_ptr<WelcomeWindow> welcome;
    std::unique_ptr<SettingsWindow> settings;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<VoiceRecorder> voice;
    std::unique_ptr<VideoEditor> videoEditor;
    std::unique_ptr<HistoryWindow> history;
    std::unique_ptr<ClipboardWindow> clipboard;
    std::unique_ptr<QuickAccess> quick;
    std::unique_ptr<PreviewWindow> preview;
    std::unique_ptr<PinBoard> pins;
    AppRoutes routes;

    AppParts();
    AppParts(AppParts&&) noexcept;
    ~AppParts();
};
