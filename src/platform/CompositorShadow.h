#pragma once

class QWidget;

// Asks the compositing manager to cast, or not to cast, its shadow under a top-level window
// (the _COMPTON_SHADOW hint that compton and picom read). Without such a compositor nothing
// draws a shadow. Call before the window is first shown. Main thread only.
namespace CompositorShadow {

void set(QWidget* window, bool cast);

} // namespace CompositorShadow
