// Comparing versions, checking them before they name a file, and explaining failure codes.
#include "update/UpdateFailure.h"
#include "update/VersionText.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(VersionTextTest, Newer)
{
    const struct {
        const char* a;
        const char* b;
        bool newer;
    } rows[] = {
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"1.2.1", "1.2", true},
        {"2.0-beta", "2.0", false},
        {"2.0", "2.0-beta", false},
        {"1..2", "1.2", false},
        {"0.0.1", "0", true},
        {"1", "0", true},
        {"0", "0", false},
        {"-1", "0", false},
        {"+2", "1", true},
        {"", "0", false},
        {"x.y", "0", false},
        {"10", "9.99.99", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(VersionText::newer(row.a, row.b), row.newer) << row.a << " vs " << row.b;
}

TEST(VersionTextTest, WellFormed)
{
    for (const char* good : {"1.5", "2.0-beta", "1.0+build.7", "A", "12345678901234567890123456789012"})
        EXPECT_TRUE(VersionText::isWellFormed(good)) << good;
    for (const char* bad : {"", ".", "..", "1/2", "../x", "1.5 ", "1_5", "123456789012345678901234567890123", "1.5\n"})
        EXPECT_FALSE(VersionText::isWellFormed(bad)) << bad;
    EXPECT_FALSE(VersionText::isWellFormed(QString::fromUtf8("1.5ё")));
}

TEST(UpdateFailureTest, ExplainLooksAtTheFirstPiece)
{
    const QString net = "Файл не скачался — возможно, пропал интернет.";
    const QString check = "Скачанная программа не прошла проверку.";
    const QString other = "Что-то пошло не так.";
    const struct {
        const char* code;
        QString sentence;
    } rows[] = {
        {"net:-1001", net},
        {"net:2", net},
        {"http:404", net},
        {"http:0", net},
        {"attach:2", "Скачанный архив не открылся."},
        {"no_app", "В скачанном архиве не нашлось программы."},
        {"copy:1", "Нет права записать программу в её папку."},
        {"verify:id", check},
        {"verify:version:1.6", check},
        {"verify:sign:1", check},
        {":verify", check},
        {"file:13", other},
        {"run:2", other},
        {"", other},
        {"netx:1", other},
    };
    for (const auto& row : rows)
        EXPECT_EQ(UpdateFailure::explain(row.code), row.sentence) << row.code;
}

} // namespace
