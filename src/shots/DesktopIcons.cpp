#include "shots/DesktopIcons.h"

#include "shots/DesktopIconSwitch.h"

namespace {

DesktopIconSwitch current()
{
    return DesktopIconSwitch(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

} // namespace

namespace DesktopIcons {

bool hidden()
{
    return current().hidden();
}

void toggle()
{
    current().toggle();
}

} // namespace DesktopIcons
