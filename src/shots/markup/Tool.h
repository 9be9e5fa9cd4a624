#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The thirteen mark-up tools. The raw values are stored and shown in this order in the tool
// bar, so they never change.
enum class Tool : int {
    crop = 0,
    select = 1,
    rect = 2,
    filled = 3,
    ellipse = 4,
    line = 5,
    arrow = 6,
    text = 7,
    pixelate = 8,
    spotlight = 9,
    counter = 10,
    pen = 11,
    marker = 12,
};

namespace Tools {

// Every tool, in raw-value order.
const std::array<Tool, 13>& all();

// The tool of a raw value; nullopt for any integer outside 0 to 12.
std::optional<Tool> fromRaw(int raw);

// A box tool's shape is the rectangle spanned by its two corners.
bool isBox(Tool tool);

// The letter that selects the tool, as shown in its tooltip ("R").
QString letter(Tool tool);

// The key position (US layout, the codes of KeyMap) of the tool's letter.
std::uint32_t keyCode(Tool tool);

// The tool whose letter sits at this key position, if any.
std::optional<Tool> forKeyCode(std::uint32_t keyCode);

} // namespace Tools
