#include "shots/QuickCardSize.h"

#include <algorithm>
#include <cmath>

namespace QuickCardSize {

QSize of(const QSize& pixels, long long sizeIndex)
{
    const long long last = static_cast<long long>(widths.size()) - 1;
    const int width = widths[static_cast<std::size_t>(std::clamp(sizeIndex, 0LL, last))];
    const double ratio = std::clamp(double(pixels.height()) / double(std::max(pixels.width(), 1)), 0.35, 1.2);
    return {width, static_cast<int>(std::lround(width * ratio))};
}

} // namespace QuickCardSize
