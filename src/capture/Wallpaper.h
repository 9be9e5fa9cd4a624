#pragma once

#include <QImage>

// The picture behind framed window shots. Main thread only.
namespace Wallpaper {

// The picture file of "wall.path" when "wall.mode" is 1 and it loads; otherwise, or when it
// does not load, the desktop picture of the primary screen. Null when neither is there.
QImage image();

} // namespace Wallpaper
