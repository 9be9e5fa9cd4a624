#pragma once

#include <QIODevice>
#include <QImage>

// Small pictures of the history's images. Any thread.
namespace ClipPicture {

// The picture in `source` scaled down to fit within `side` × `side` (never up). A PNG is read
// row by row and never decoded whole, whatever its pixel count; other formats go through the
// image reader, scaled as they are read where the format can. A null image when it cannot be
// decoded.
QImage thumbnail(QIODevice* source, int side);

} // namespace ClipPicture
