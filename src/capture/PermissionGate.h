#pragma once

#include "capture/CaptureError.h"

#include <optional>

// The screen-capture permission gate: every capture and recording command asks it first, and
// every failed capture is reported through it. X11 always grants screen reading, so the
// refusal branch runs only where the platform layer refuses (another system's backend, or a
// test's). Main thread only.
class PermissionGate {
public:
    // True when capture may proceed. When not, the system's request, the reset of stale
    // decisions or the explanatory alert has already run, and the caller ends its command
    // showing nothing.
    bool hasAccess();
    // Asks the system for the permission, then asks once for the shareable content.
    void requestScreen();
    // Forgets the system's stored screen-capture and microphone decisions for this application.
    void resetPermissions();
    void openScreenSettings();
    // The modal alert that explains how to grant the permission.
    void askForPermission();
    // The one reaction to a failed capture: the permission alert for noPermission; a beep and
    // the toast for noDisplay or a failure of the grab itself (nullopt).
    void report(std::optional<CaptureError> error);

    // Whether the system was asked already during this run.
    bool askedThisLaunch() const { return asked; }
    void setAskedThisLaunch(bool value) { asked = value; }

private:
    bool asked = false;
};
