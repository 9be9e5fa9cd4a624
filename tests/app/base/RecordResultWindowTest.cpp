#include "app/base/RecordResultWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

struct ClockCase {
    double seconds;
    const char* expected;
};

void PrintTo(const ClockCase& c, std::ostream* out)
{
    *out << c.seconds << " -> " << c.expected;
}

class RecordResultWindowClock : public testing::TestWithParam<ClockCase> {};

TEST_P(RecordResultWindowClock, FormatsMinutesAndSeconds)
{
    const ClockCase c = GetParam();
    EXPECT_EQ(RecordResultWindow::clock(c.seconds).toStdString(), c.expected) << "seconds = " << c.seconds;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
// 2^31-1 seconds, the clamp, is 35791394 minutes and 7 seconds.
constexpr const char* kClamped = "35791394:07";

INSTANTIATE_TEST_SUITE_P(Table, RecordResultWindowClock,
    testing::Values(ClockCase {0, "0:00"}, ClockCase {0.49, "0:00"}, ClockCase {0.5, "0:01"}, ClockCase {59.5, "1:00"},
        ClockCase {61, "1:01"}, ClockCase {3599.4, "59:59"}, ClockCase {3600, "60:00"}, ClockCase {725, "12:05"},
        ClockCase {-0.0, "0:00"}, ClockCase {-0.6, "0:00"}, ClockCase {-3, "0:00"}, ClockCase {std::nan(""), "0:00"},
        ClockCase {-std::numeric_limits<double>::quiet_NaN(), "0:00"}, ClockCase {-kInf, "0:00"},
        ClockCase {kInf, kClamped}, ClockCase {1e30, kClamped}, ClockCase {2147483647.0, kClamped},
        ClockCase {2147483646.4, "35791394:06"}, ClockCase {std::numeric_limits<double>::max(), kClamped},
        ClockCase {std::numeric_limits<double>::denorm_min(), "0:00"}));

} // namespace
