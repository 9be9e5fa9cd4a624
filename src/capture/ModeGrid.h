#pragma once

#include <QList>

#include <optional>

// The keyboard's choice among rows of numbered tiles. Tiles are numbered from 1 across the
// rows in reading order. Moves never wrap: left and right stop at the ends of a row; a row
// change keeps the column, or lands on the last tile of a shorter row.
class ModeGrid {
public:
    ModeGrid() = default;
    // Rows of at least one tile each.
    explicit ModeGrid(QList<int> rowSizes);

    int row() const { return m_row; }
    int column() const { return m_column; }
    // Chooses (row, column) when it names a tile; otherwise the first tile.
    void choose(int row, int column);

    void left();
    void right();
    void moveRow(int delta);

    int count() const;
    // The (row, column) of tile `number`; none outside 1…count().
    std::optional<std::pair<int, int>> tile(int number) const;

private:
    QList<int> m_sizes;
    int m_row = 0;
    int m_column = 0;
};
