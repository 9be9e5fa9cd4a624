#include "platform/x11/ScreenAccessX11.h"

ScreenAccessX11& ScreenAccessX11::instance()
{
    static ScreenAccessX11 access;
    return access;
}
