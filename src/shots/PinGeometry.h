#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

// Where a pinned picture of `picture` points appears on a screen whose visible area is
// `visible`: scaled down (never up) to at most 60 % of the visible width and height, and
// centred on it. None for a picture without area.
std::optional<QRectF> pinFrame(const QSizeF& picture, const QRectF& visible);
