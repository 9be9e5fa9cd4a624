#pragma once

#include "app/controls/HoverControl.h"

// The welcome window's only window button, drawn by the window itself in the corner of its
// transparent title strip: a grey cross that gets a faint round fill under the pointer.
// A click closes the window it sits in.
class WelcomeCloseButton : public HoverControl {
    Q_OBJECT
public:
    explicit WelcomeCloseButton(QWidget* parent = nullptr);

    static constexpr int side = 24;
    // From the window's top and right edges.
    static constexpr int inset = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
};
