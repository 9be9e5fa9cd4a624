/*
 * Checks the clip arithmetic of VideoCut on plain CutClip values, so no media file is opened. A
 * clip holds a source index, a start and end in source seconds and a gain; its place on the
 * timeline is not stored but follows from the lengths of the clips before it. The tests share one
 * constant list and loop over tables of cases, naming the failing row by its time or name.
 */
#include "video/VideoCut.h"

#include <gtest/gtest.h>

namespace {

// Three clips: source 0 [10, 14) at timeline [0, 4), source 1 [0, 2) at [4, 6), source 0
// [20, 23) at [6, 9).
const QList<CutClip> threeClips {{0, 10, 14, 0}, {1, 0, 2, -6}, {0, 20, 23, 3}};

struct LocateCase {
    double t;
    int index;
    double source;
};

TEST(VideoCutEdit, LocateFindsTheClipUnderATime)
{
    const LocateCase cases[] = {
        {-5, 0, 10}, // before the start: the first clip's start
        {0, 0, 10},
        {3.5, 0, 13.5},
        {4, 1, 0}, // on a border: the later clip, at its start
        {5.25, 1, 1.25},
        {6, 2, 20},
        {8.999, 2, 22.999},
        {9, 2, 23}, // at the end: the last clip's end
        {100, 2, 23},
    };
    for (const LocateCase& c : cases) {
        // For 5.25, the 4 seconds of clip 0 are used up and 1.25 remains inside clip 1, which
        // starts at source second 0.
        const std::optional<VideoCut::Location> found = VideoCut::locate(c.t, threeClips);
        ASSERT_TRUE(found) << c.t;
        EXPECT_EQ(found->index, c.index) << c.t;
        EXPECT_NEAR(found->source, c.source, 1e-9) << c.t;
    }
    EXPECT_FALSE(VideoCut::locate(1, {}));
}

TEST(VideoCutEdit, OffsetIsTheLengthBeforeAClip)
{
    EXPECT_DOUBLE_EQ(VideoCut::offset(0, threeClips), 0);
    EXPECT_DOUBLE_EQ(VideoCut::offset(1, threeClips), 4);
    EXPECT_DOUBLE_EQ(VideoCut::offset(2, threeClips), 6);
    EXPECT_DOUBLE_EQ(VideoCut::offset(3, threeClips), 9);
    // An index past the list counts as its end, so 99 gives the same 4 + 2 + 3 = 9 as index 3.
    EXPECT_DOUBLE_EQ(VideoCut::offset(99, threeClips), 9);
    EXPECT_DOUBLE_EQ(VideoCut::offset(0, {}), 0);
}

// right is the index of the right half in the new list. right and border are read only when splits
// is true.
struct SplitCase {
    double at;
    bool splits;
    int right;
    double border; // source second of the split
};

TEST(VideoCutEdit, SplitNeedsATenthOfASecondOnBothSides)
{
    // Exactly 0.1 s is enough on either side. In doubles 14 - 13.9 is slightly below 0.1, so a
    // bare comparison of source seconds would refuse the 3.9 row.
    const SplitCase cases[] = {
        {0.05, false, 0, 0},
        {3.95, false, 0, 0},
        {0.1, true, 1, 10.1},
        {3.9, true, 1, 13.9},
        {2, true, 1, 12},
        {4, false, 0, 0}, // on a border the later clip is split at its very start
        {4.5, true, 2, 0.5},
        {9, false, 0, 0}, // the end maps to the last clip's end
        {-1, false, 0, 0},
    };
    for (const SplitCase& c : cases) {
        const std::optional<VideoCut::SplitResult> result = VideoCut::split(threeClips, c.at);
        ASSERT_EQ(bool(result), c.splits) << c.at;
        if (!result)
            continue;
        ASSERT_EQ(result->clips.size(), 4) << c.at;
        EXPECT_EQ(result->right, c.right) << c.at;
        const CutClip& left = result->clips[c.right - 1];
        const CutClip& right = result->clips[c.right];
        // The left half keeps the index of the clip that was cut, so right - 1 finds the original
        // in the old list.
        const CutClip& original = threeClips[c.right - 1];
        EXPECT_EQ(left.source, original.source);
        EXPECT_EQ(right.source, original.source);
        EXPECT_EQ(left.db, original.db);
        EXPECT_EQ(right.db, original.db);
        EXPECT_DOUBLE_EQ(left.start, original.start);
        EXPECT_NEAR(left.end, c.border, 1e-9);
        EXPECT_NEAR(right.start, c.border, 1e-9);
        EXPECT_DOUBLE_EQ(right.end, original.end);
        EXPECT_NEAR(VideoCut::offset(4, result->clips), 9, 1e-9) << "the total length stays";
    }
    EXPECT_FALSE(VideoCut::split({}, 1));
}

// The ranges are timeline seconds, while the clips hold source seconds.
struct RemoveCase {
    const char* name;
    QList<std::pair<double, double>> ranges;
    QList<CutClip> clips;
    QList<CutClip> expected;
};

TEST(VideoCutEdit, RemoveCutsRangesOutOfTheTimeline)
{
    // Timeline second t of this clip is source second 10 + t, so removing 3 to 5 cuts out 13 to
    // 15.
    const QList<CutClip> one {{0, 10, 20, 2}};
    // Ranges refer to the timeline before any removal. In the border row, 3 to 5 shortens it from
    // 9 s to 7 s; applied after that, 7 to 8 would hit nothing, yet the last clip must lose source
    // seconds 21 to 22.
    const RemoveCase cases[] = {
        {"middle of one clip", {{3, 5}}, one, {{0, 10, 13, 2}, {0, 15, 20, 2}}},
        {"reversed range", {{5, 3}}, one, {{0, 10, 13, 2}, {0, 15, 20, 2}}},
        {"too short to count", {{3, 3.0005}}, one, one},
        {"sliver left before", {{0.05, 5}}, one, {{0, 15, 20, 2}}},
        {"sliver left after", {{3, 9.95}}, one, {{0, 10, 13, 2}}},
        {"overlapping ranges remove their union", {{2, 5}, {4, 7}}, one, {{0, 10, 12, 2}, {0, 17, 20, 2}}},
        {"past the end is harmless", {{8, 50}}, one, {{0, 10, 18, 2}}},
        {"everything", {{-1, 50}}, one, {}},
        {"across a border, in the timeline as given", {{3, 5}, {7, 8}}, threeClips,
            {{0, 10, 13, 0}, {1, 1, 2, -6}, {0, 20, 21, 3}, {0, 22, 23, 3}}},
        {"no ranges drop only short clips", {}, {{0, 0, 0.05, 0}, {1, 5, 6, 0}, {0, 1, 1.09, 0}}, {{1, 5, 6, 0}}},
    };
    for (const RemoveCase& c : cases) {
        const QList<CutClip> result = VideoCut::remove(c.ranges, c.clips);
        ASSERT_EQ(result.size(), c.expected.size()) << c.name;
        for (qsizetype i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].source, c.expected[i].source) << c.name << " #" << i;
            EXPECT_NEAR(result[i].start, c.expected[i].start, 1e-9) << c.name << " #" << i;
            EXPECT_NEAR(result[i].end, c.expected[i].end, 1e-9) << c.name << " #" << i;
            EXPECT_EQ(result[i].db, c.expected[i].db) << c.name << " #" << i;
        }
    }
}

} // namespace
