#include "shots/DesktopIcons.h"

namespace DesktopIcons {

bool hidden()
{
    return false;
}

void toggle() {}

} // namespace DesktopIcons
