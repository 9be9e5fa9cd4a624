#include "shots/ShotRoute.h"

#include "capture/ScreenLayout.h"

#include <algorithm>
#include <limits>

namespace ShotRoute {

double scale(const QRectF& desktopRect)
{
    return scale(desktopRect, ScreenLayout::current());
}

double scale(const QRectF& desktopRect, const ScreenLayout& layout)
{
    const qsizetype index = layout.largestOverlap(desktopRect);
    if (index < 0)
        return 2.0;
    return layout.screens()[index].scale;
}

int timerSeconds(long long stored)
{
    return stored < 2 ? 1 : static_cast<int>(std::min<long long>(stored, std::numeric_limits<int>::max()));
}

} // namespace ShotRoute
