#pragma once

#include <QString>

// The system's permission to read the screen, and the stored decisions behind it. X11 keeps
// no such permission: its backend always grants, has no decisions to reset and no settings
// page to open. The gate built on this interface still runs through it, so a backend for a
// system with such a permission only has to fill it in; tests put a refusing replacement in
// place. Main thread only.
class ScreenAccess {
public:
    // The X11 backend, or the replacement a test put in place.
    static ScreenAccess& shared();
    // Tests only: put a replacement in place (nullptr puts the real backend back).
    static void replace(ScreenAccess* access);

    virtual ~ScreenAccess() = default;

    // Whether the screen may be read now; asks nobody.
    virtual bool preflight() = 0;
    // Asks the system for the permission; the system decides whether to ask the user.
    virtual void request() = 0;
    // Forgets this application's stored decision for `service` ("ScreenCapture",
    // "Microphone"); `appId` names the application to the system. The caller waits for it on
    // the main thread: a backend that runs a tool for this gives it a short time limit.
    virtual void reset(const QString& service, const QString& appId) = 0;
    // Opens the system settings page where the permission is granted; false when there is
    // none.
    virtual bool openSettings() = 0;

private:
    // The backend compiled in; it defines this.
    static ScreenAccess& native();
};
