#include "app/base/RecordResultWindow.h"

#include <algorithm>
#include <cmath>

QString RecordResultWindow::clock(double seconds)
{
    if (std::isnan(seconds) || seconds <= 0)
        return QStringLiteral("0:00");
    // Clamping first keeps the rounding and the int arithmetic below defined for +inf and
    // absurd lengths; 2^31-1 seconds is some 68 years.
    const double bounded = std::min(seconds, 2147483647.0);
    const long long total = std::llround(bounded); // halves away from zero
    return QString::asprintf("%d:%02d", static_cast<int>(total / 60), static_cast<int>(total % 60));
}
