#include "platform/x11/ScreenAccessX11.h"

ScreenAccess& ScreenAccess::native()
{
    static ScreenAccessX11 access;
    return access;
}
