#include "platform/ScreenAccess.h"

#include "platform/x11/ScreenAccessX11.h"

namespace {

ScreenAccess* gReplacement = nullptr;

} // namespace

ScreenAccess& ScreenAccess::shared()
{
    if (gReplacement)
        return *gReplacement;
    return ScreenAccessX11::instance();
}

void ScreenAccess::replace(ScreenAccess* access)
{
    gReplacement = access;
}
