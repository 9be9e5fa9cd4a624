#include "platform/ScreenAccess.h"

namespace {

ScreenAccess* gReplacement = nullptr;

} // namespace

ScreenAccess& ScreenAccess::shared()
{
    if (gReplacement)
        return *gReplacement;
    return native();
}

void ScreenAccess::replace(ScreenAccess* access)
{
    gReplacement = access;
}
