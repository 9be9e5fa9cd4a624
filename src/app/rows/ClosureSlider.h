#pragma once

#include <QSlider>

#include <functional>

// A horizontal slider over a range of real numbers that runs `onChange` when the user lets
// go of the knob or moves it with the keyboard (not when the program sets a value). The
// filled part of the track is coral.
//
// With ticks: that many evenly spaced tick marks from the minimum to the maximum (a single
// one sits in the middle), and the knob stops only on them. Without: the knob moves in
// thousandths of the range.
class ClosureSlider : public QSlider {
    Q_OBJECT
public:
    explicit ClosureSlider(QWidget* parent = nullptr);

    std::function<void()> onChange;
    // Runs onChange.
    void fire();

    // The range; a maximum below the minimum is taken as equal to it.
    void setLimits(double minimum, double maximum);
    // 0 for none.
    void setTickCount(int ticks);
    int tickCount() const { return m_ticks; }

    double minimumValue() const { return m_min; }
    double maximumValue() const { return m_max; }
    // The value at the knob's position.
    double doubleValue() const;
    // Moves the knob to the stop nearest `value` without running onChange.
    void setDoubleValue(double value);

private:
    void rebuild(double keep);
    double valueAt(int position) const;

    double m_min = 0;
    double m_max = 1;
    int m_ticks = 0;

    static constexpr int continuousSteps = 1000;
};
