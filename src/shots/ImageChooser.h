#pragma once

#include <QImage>
#include <QSizeF>
#include <QUrl>

#include <optional>

// Lets the user pick one image file in a modal open dialog (the object name "ImageChooser";
// only files Qt can read as images, under the filter "Изображения (…)"; no folders). It opens
// in the Pictures folder (the home folder when there is none) with a detail list whose dates
// are written the Russian way. The application comes to the front while it runs. Main thread
// only.

// The chosen file's location, or none when the dialog was cancelled.
std::optional<QUrl> chooseImageURL();

// The chosen file decoded (turned upright by its orientation tag), or none when the dialog
// was cancelled or the file is not a readable image.
std::optional<QImage> chooseImageFile();

// The size at which an image read from a file is shown, in points: its pixels at the
// resolution stamped in the file (72 dots per inch is one pixel per point); an image without
// its own resolution is shown one pixel per point.
QSizeF imagePointSize(const QImage& image);
