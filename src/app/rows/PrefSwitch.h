#pragma once

#include "app/controls/HoverControl.h"

#include <functional>

// An on/off switch drawn in the accent colour, 36 × 21: a pill-shaped track (coral when on,
// the tertiary text grey when off) with a white knob at the right or left end. A click flips
// it, repaints it and tells `change` the new state. There is no animation. Accessibility
// tools see a check box.
class PrefSwitch : public HoverControl {
    Q_OBJECT
public:
    PrefSwitch(bool on, std::function<void(bool)> change, QWidget* parent = nullptr);

    bool isOn() const { return m_on; }

    // Where the knob is drawn: a circle of diameter height − 4, 2 inside the track.
    QRectF knobRect() const;

    std::optional<bool> accessibleChecked() const override { return m_on; }

    static constexpr int trackWidth = 36;
    static constexpr int trackHeight = 21;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void flip();

    bool m_on;
    std::function<void(bool)> m_change;
};
