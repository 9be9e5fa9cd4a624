/*
 * Answers questions about tools from one constant table. Lookups by tool or raw value index it
 * directly, while the lookup by key code scans it.
 */
#include "shots/markup/Tool.h"

namespace {

struct ToolKey {
    Tool tool;
    char letter;
    std::uint32_t keyCode;
    bool isBox;
};

// Rows must stand in raw-value order, because row() and fromRaw() use the raw value as the index;
// two swapped rows would exchange their tools' letters and keys.
constexpr std::array<ToolKey, 13> kTable {{
    {Tool::crop, 'C', 8, true},
    {Tool::select, 'V', 9, false},
    {Tool::rect, 'R', 15, true},
    {Tool::filled, 'F', 3, true},
    {Tool::ellipse, 'O', 31, true},
    {Tool::line, 'L', 37, false},
    {Tool::arrow, 'A', 0, false},
    {Tool::text, 'T', 17, false},
    {Tool::pixelate, 'X', 7, true},
    {Tool::spotlight, 'S', 1, true},
    {Tool::counter, 'N', 45, false},
    {Tool::pen, 'P', 35, false},
    {Tool::marker, 'H', 4, false},
}};

// The index is not checked, so an integer from outside must pass through fromRaw() before it
// becomes a Tool.
const ToolKey& row(Tool tool)
{
    return kTable[static_cast<std::size_t>(tool)];
}

} // namespace

namespace Tools {

const std::array<Tool, 13>& all()
{
    static const std::array<Tool, 13> tools = [] {
        std::array<Tool, 13> list {};
        for (std::size_t i = 0; i < kTable.size(); ++i)
            list[i] = kTable[i].tool;
        return list;
    }();
    return tools;
}

std::optional<Tool> fromRaw(int raw)
{
    if (raw < 0 || raw >= static_cast<int>(kTable.size()))
        return std::nullopt;
    return kTable[static_cast<std::size_t>(raw)].tool;
}

bool isBox(Tool tool)
{
    return row(tool).isBox;
}

QString letter(Tool tool)
{
    return QString(QChar::fromLatin1(row(tool).letter));
}

std::uint32_t keyCode(Tool tool)
{
    return row(tool).keyCode;
}

// Code 0 is a real key here (the arrow's), which is why no match is nullopt and not 0.
std::optional<Tool> forKeyCode(std::uint32_t keyCode)
{
    for (const ToolKey& key : kTable) {
        if (key.keyCode == keyCode)
            return key.tool;
    }
    return std::nullopt;
}

} // namespace Tools
