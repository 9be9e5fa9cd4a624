#pragma once

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

// What a recording covers: an area, a window (optionally cropped) or a whole screen.
struct RecordTarget {
    enum class Kind { area, window, screen };
    Kind kind = Kind::area;
    QRectF rect;                // area: desktop coordinates
    std::uint32_t window = 0;   // window: its X id
    std::optional<QRectF> crop; // window: part of it
    QString screen;             // screen: its name
};
