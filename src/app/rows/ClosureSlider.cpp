/*
 * Maps a range of real numbers onto the whole-number positions of a QSlider. valueAt() turns a
 * position into a number, and setDoubleValue() searches the positions for the nearest one. A
 * change of limits or ticks reads the value first, then carries it over to the new scale through
 * rebuild().
 */
#include "app/rows/ClosureSlider.h"

#include "app/look/Brand.h"

#include <algorithm>
#include <cmath>

ClosureSlider::ClosureSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    // While the knob is dragged nothing is reported; letting go reports once.
    setTracking(false);
    QPalette own = palette();
    own.setColor(QPalette::Highlight, Brand::coral());
    setPalette(own);
    rebuild(m_min);
    connect(this, &QSlider::valueChanged, this, [this] { fire(); });
}

void ClosureSlider::fire()
{
    if (onChange) {
        const std::function<void()> change = onChange;
        change();
    }
}

void ClosureSlider::setLimits(double minimum, double maximum)
{
    // Read before the limits change, since doubleValue() depends on them: at 1 in 0..1, new limits
    // of 10..20 give keep = 1 and so position 0.
    const double keep = doubleValue();
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    rebuild(keep);
}

void ClosureSlider::setTickCount(int ticks)
{
    const double keep = doubleValue();
    m_ticks = std::max(0, ticks);
    rebuild(keep);
}

double ClosureSlider::valueAt(int position) const
{
    if (m_ticks == 1)
        return (m_min + m_max) / 2;
    // N ticks have N − 1 gaps: 5 ticks over 0..100 make last 4, so position 1 is 25.
    const int last = m_ticks > 1 ? m_ticks - 1 : continuousSteps;
    if (position >= last)
        return m_max; // exactly, not min plus a sum that may fall short by a rounding error
    return m_min + (m_max - m_min) * position / last;
}

double ClosureSlider::doubleValue() const
{
    return valueAt(value());
}

void ClosureSlider::setDoubleValue(double target)
{
    int best = minimum();
    double bestDistance = std::abs(valueAt(best) - target);
    if (std::isnan(target))
        bestDistance = 0;
    for (int position = minimum() + 1; position <= maximum(); ++position) {
        const double distance = std::abs(valueAt(position) - target);
        // Strictly less, so a tie keeps the lower position; a NaN target stays at the minimum.
        if (distance < bestDistance) {
            best = position;
            bestDistance = distance;
        }
    }
    // Without this, setValue() would emit valueChanged and run onChange.
    const QSignalBlocker quiet(this);
    setValue(best);
}

void ClosureSlider::rebuild(double keep)
{
    const QSignalBlocker quiet(this);
    if (m_ticks > 0) {
        setRange(0, m_ticks - 1);
        setSingleStep(1);
        setPageStep(1);
        setTickInterval(1);
        setTickPosition(QSlider::TicksBelow);
    } else {
        setRange(0, continuousSteps);
        setSingleStep(continuousSteps / 100);
        setPageStep(continuousSteps / 10);
        setTickPosition(QSlider::NoTicks);
    }
    setDoubleValue(keep);
}
