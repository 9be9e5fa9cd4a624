#pragma once

#include <QIODevice>
#include <QImage>

#include <optional>

// A small picture of a PNG of any pixel count: the rows are decoded one at a time and folded
// into the smaller picture as they come, so memory stays a few rows whatever the PNG's size.
// Stateless; any thread.
namespace PngThumbnail {

// `source`'s PNG scaled down to fit within `side` × `side` (never up), premultiplied RGBA.
// None when it is no PNG or is damaged, and for an interlaced PNG, which has no rows in order.
std::optional<QImage> read(QIODevice* source, int side);

} // namespace PngThumbnail
