// The delegate's permission gate, as every capture and recording route asks it.
#include "app/shell/AppDelegate.h"

#include "capture/PermissionGate.h"

bool AppDelegate::hasAccess()
{
    return gate->hasAccess();
}

void AppDelegate::requestScreen()
{
    gate->requestScreen();
}

void AppDelegate::resetPermissions()
{
    gate->resetPermissions();
}

void AppDelegate::openScreenSettings()
{
    gate->openScreenSettings();
}

void AppDelegate::askForPermission()
{
    gate->askForPermission();
}

void AppDelegate::report(std::optional<CaptureError> error)
{
    gate->report(error);
}
