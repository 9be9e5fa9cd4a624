// Russian count agreement, used by every count text.
#include "app/base/Plural.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(Plural, RussianAgreementTable)
{
    const QString one = QStringLiteral("секунду");
    const QString few = QStringLiteral("секунды");
    const QString many = QStringLiteral("секунд");
    const std::pair<long long, const char*> cases[] = {
        {0, "0 секунд"},
        {1, "1 секунду"},
        {2, "2 секунды"},
        {4, "4 секунды"},
        {5, "5 секунд"},
        {10, "10 секунд"},
        {11, "11 секунд"},
        {12, "12 секунд"},
        {14, "14 секунд"},
        {15, "15 секунд"},
        {21, "21 секунду"},
        {22, "22 секунды"},
        {25, "25 секунд"},
        {101, "101 секунду"},
        {111, "111 секунд"},
        {112, "112 секунд"},
        {1001, "1001 секунду"},
        {-1, "-1 секунду"},
        {-12, "-12 секунд"},
        {std::numeric_limits<long long>::min(), "-9223372036854775808 секунд"},
    };
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(Plural::count(n, one, few, many), QString::fromUtf8(expected)) << n;
}
