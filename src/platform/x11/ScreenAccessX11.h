#pragma once

#include "platform/ScreenAccess.h"

// Screen access on X11: every client of the X server may read the screen, so the permission
// is always there, and there is neither a stored decision nor a settings page.
class ScreenAccessX11 final : public ScreenAccess {
public:
    bool preflight() override { return true; }
    void request() override {}
    void reset(const QString&, const QString&) override {}
    bool openSettings() override { return false; }
};
