#include "shots/PinGeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct GeometryCase {
    const char* name;
    QSizeF picture;
    QRectF visible;
    std::optional<QRectF> expected;
};

TEST(PinGeometry, ScalesDownToSixtyPercentAndCentres)
{
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const GeometryCase cases[] = {
        // 0.6 · 1440 / 4000 = 0.216 and 0.6 · 875 / 3000 = 0.175: the height decides.
        {"large picture", {4000, 3000}, {0, 0, 1440, 875}, QRectF(370, 175, 700, 525)},
        {"small picture is never enlarged", {200, 100}, {0, 0, 1440, 875}, QRectF(620, 387.5, 200, 100)},
        {"wide picture: the width decides", {3000, 100}, {0, 0, 1000, 800}, QRectF(200, 390, 600, 20)},
        {"exactly sixty percent stays", {600, 300}, {0, 0, 1000, 500}, QRectF(200, 100, 600, 300)},
        {"visible area off the origin (second screen, dock)", {200, 100}, {1010, 24, 910, 1000},
            QRectF(1365, 474, 200, 100)},
        {"zero width", {0, 300}, {0, 0, 1440, 875}, std::nullopt},
        {"zero height", {300, 0}, {0, 0, 1440, 875}, std::nullopt},
        {"negative size", {-200, 100}, {0, 0, 1440, 875}, std::nullopt},
        {"not a number", {nan, 100}, {0, 0, 1440, 875}, std::nullopt},
        {"no visible area", {200, 100}, {0, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = pinFrame(c.picture, c.visible);
        ASSERT_EQ(frame.has_value(), c.expected.has_value());
        if (!frame)
            continue;
        EXPECT_DOUBLE_EQ(frame->x(), c.expected->x());
        EXPECT_DOUBLE_EQ(frame->y(), c.expected->y());
        EXPECT_DOUBLE_EQ(frame->width(), c.expected->width());
        EXPECT_DOUBLE_EQ(frame->height(), c.expected->height());
        // Never more than 60 % of either side.
        EXPECT_LE(frame->width(), 0.6 * c.visible.width() + 1e-9);
        EXPECT_LE(frame->height(), 0.6 * c.visible.height() + 1e-9);
    }
}

} // namespace
