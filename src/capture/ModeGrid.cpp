/*
 * Tracks a chosen tile as a row and a column, kept within the row sizes by clamping after each
 * move. With no rows the position stays at 0, 0.
 */
#include "capture/ModeGrid.h"

#include <algorithm>
#include <numeric>
#include <utility>

ModeGrid::ModeGrid(QList<int> rowSizes)
    : m_sizes(std::move(rowSizes))
{
}

void ModeGrid::choose(int row, int column)
{
    const bool valid = row >= 0 && row < m_sizes.size() && column >= 0 && column < m_sizes.at(row);
    m_row = valid ? row : 0;
    m_column = valid ? column : 0;
}

void ModeGrid::left()
{
    m_column = std::max(m_column - 1, 0);
}

void ModeGrid::right()
{
    // Without rows there is no size to look up for m_row.
    if (m_sizes.isEmpty())
        return;
    m_column = std::min(m_column + 1, m_sizes.at(m_row) - 1);
}

void ModeGrid::moveRow(int delta)
{
    if (m_sizes.isEmpty())
        return;
    m_row = std::clamp(m_row + delta, 0, static_cast<int>(m_sizes.size()) - 1);
    // Rows may differ in length: from column 3, moving to a row of two tiles lands on column 1.
    m_column = std::min(m_column, m_sizes.at(m_row) - 1);
}

int ModeGrid::count() const
{
    return std::accumulate(m_sizes.cbegin(), m_sizes.cend(), 0);
}

std::optional<std::pair<int, int>> ModeGrid::tile(int number) const
{
    if (number < 1)
        return std::nullopt;
    // Counts down row by row. With rows of 3 and 2, tile 4 starts as 3, does not fit the first
    // row, and becomes 0 in the second: (1, 0).
    int rest = number - 1;
    for (int row = 0; row < m_sizes.size(); ++row) {
        if (rest < m_sizes.at(row))
            return std::pair {row, rest};
        rest -= m_sizes.at(row);
    }
    return std::nullopt;
}
