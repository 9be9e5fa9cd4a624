// The mode panel's keyboard choice over rows of 5 and 4 tiles.
#include "capture/ModeGrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// Checks ModeGrid as a cursor over rows of unequal length. Each case of the table chooses a
// starting tile, applies one function to the grid and compares the row and column it ends on; a
// second test checks how tile numbers map to positions.
struct MoveCase {
    std::string name;
    int row;
    int column;
    std::function<void(ModeGrid&)> move;
    int expectedRow;
    int expectedColumn;
};

// Test names carry the case; gtest prints the name instead of the bytes.
void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModeGridMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(ModeGridMoves, NeverWraps)
{
    const MoveCase& c = GetParam();
    ModeGrid grid({5, 4});
    // A position outside the grid is not cut to the nearest tile: row 1, column 4 does not exist
    // in a row of four, and the choice becomes 0, 0.
    grid.choose(c.row, c.column);
    c.move(grid);
    EXPECT_EQ(grid.row(), c.expectedRow);
    EXPECT_EQ(grid.column(), c.expectedColumn);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeGridMoves,
    testing::Values(
        MoveCase {"DownFromTheFifthLandsOnTheLastOfTheShorterRow", 0, 4, [](ModeGrid& g) { g.moveRow(1); }, 1, 3},
        MoveCase {"DownThenUpKeepsTheColumnItLandedOn", 0, 4,
            [](ModeGrid& g) {
                // Column 4 is cut to 3 in the shorter row. Going up again gives 3, not 4, because
                // the grid does not remember the column it came from.
                g.moveRow(1);
                g.moveRow(-1);
            },
            0, 3},
        MoveCase {"DownKeepsTheColumn", 0, 2, [](ModeGrid& g) { g.moveRow(1); }, 1, 2},
        MoveCase {"UpInTheFirstRowStays", 0, 2, [](ModeGrid& g) { g.moveRow(-1); }, 0, 2},
        MoveCase {"DownInTheLastRowStays", 1, 1, [](ModeGrid& g) { g.moveRow(1); }, 1, 1},
        MoveCase {"LeftAtTheStartStays", 1, 0, [](ModeGrid& g) { g.left(); }, 1, 0},
        MoveCase {"RightAtTheEndStays", 1, 3, [](ModeGrid& g) { g.right(); }, 1, 3},
        MoveCase {"RightMoves", 0, 3, [](ModeGrid& g) { g.right(); }, 0, 4},
        MoveCase {"ChoosingOutsideTheGridFallsBackToTheFirst", 1, 4, [](ModeGrid&) {}, 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST(ModeGrid, NumbersRunAcrossTheRows)
{
    const ModeGrid grid({5, 4});
    EXPECT_EQ(grid.count(), 9);
    // Numbers start at 1 and run row by row, so 6 is the first tile after the five of row 0, and 9
    // is the last. Numbers outside 1 to 9 give no tile.
    EXPECT_EQ(grid.tile(1), std::make_optional(std::pair {0, 0}));
    EXPECT_EQ(grid.tile(5), std::make_optional(std::pair {0, 4}));
    EXPECT_EQ(grid.tile(6), std::make_optional(std::pair {1, 0}));
    EXPECT_EQ(grid.tile(7), std::make_optional(std::pair {1, 1}));
    EXPECT_EQ(grid.tile(9), std::make_optional(std::pair {1, 3}));
    EXPECT_EQ(grid.tile(0), std::nullopt);
    EXPECT_EQ(grid.tile(10), std::nullopt);
    EXPECT_EQ(grid.tile(-1), std::nullopt);
}

} // namespace
