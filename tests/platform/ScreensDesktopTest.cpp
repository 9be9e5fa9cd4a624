#include "platform/Screens.h"

#include "support/XTools.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string str(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

std::string str(const QPoint& p)
{
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()).toStdString();
}

// Sets QUOBIX_TEST_SCREENS for one test and puts back what was there.
class TestScreensVariable {
public:
    TestScreensVariable()
        : m_saved(qgetenv(kName))
        , m_wasSet(qEnvironmentVariableIsSet(kName))
    {
    }
    ~TestScreensVariable()
    {
        if (m_wasSet)
            qputenv(kName, m_saved);
        else
            qunsetenv(kName);
    }
    void set(const QByteArray& value) { qputenv(kName, value); }

private:
    static constexpr const char* kName = "QUOBIX_TEST_SCREENS";
    QByteArray m_saved;
    bool m_wasSet;
};

struct Expected {
    QRect frame;
    QRect available;
    double scale;
};

std::vector<Expected> realScreens()
{
    std::vector<Expected> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    screens.push_back({primary->geometry(), primary->availableGeometry(), primary->devicePixelRatio()});
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            screens.push_back({screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()});
    }
    return screens;
}

struct LayoutCase {
    const char* name;
    const char* value;
    std::optional<std::vector<Expected>> expected; // nullopt: ignored, the real screens apply
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

class ScreensLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ScreensLayout, ParsesTheTestVariableStrictly)
{
    const LayoutCase c = GetParam();
    TestScreensVariable variable;
    variable.set(c.value);
    const std::vector<Expected> expected = c.expected ? *c.expected : realScreens();

    const QList<ScreenInfo> screens = Screens::all();
    ASSERT_EQ(screens.size(), qsizetype(expected.size())) << "value: " << c.value;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "value: " << c.value << ", screen " << i);
        EXPECT_EQ(str(screens[i].frame), str(expected[i].frame));
        EXPECT_EQ(str(screens[i].available), str(expected[i].available));
        EXPECT_DOUBLE_EQ(screens[i].scale, expected[i].scale);
        EXPECT_FALSE(screens[i].name.isEmpty());
    }
    if (!expected.empty()) {
        ASSERT_TRUE(Screens::primary().has_value());
        EXPECT_EQ(str(Screens::primary()->frame), str(expected.front().frame));
    } else {
        EXPECT_FALSE(Screens::primary().has_value());
    }
}

const QRect kLeft(0, 0, 960, 1080);
const QRect kRight(960, 0, 960, 1080);

INSTANTIATE_TEST_SUITE_P(Table, ScreensLayout,
    testing::Values(LayoutCase {"OneScreen", "0,0,960,1080", std::vector<Expected> {{kLeft, kLeft, 1}}},
        LayoutCase {"TwoScreensPanelAndScale", "0,0,960,1080,0,0,960,1040;960,0,960,1080@2",
            std::vector<Expected> {{kLeft, QRect(0, 0, 960, 1040), 1}, {kRight, kRight, 2}}},
        LayoutCase {"NegativeOriginFractionalScale", "960,0,960,1080;-1280,-200,1280,1024,-1280,-176,1280,1000@1.25",
            std::vector<Expected> {
                {kRight, kRight, 1}, {QRect(-1280, -200, 1280, 1024), QRect(-1280, -176, 1280, 1000), 1.25}}},
        LayoutCase {"SurroundingWhitespace", "  0,0,960,1080\n", std::vector<Expected> {{kLeft, kLeft, 1}}},
        LayoutCase {"None", "none", std::vector<Expected> {}},
        // Malformed values are ignored as a whole.
        LayoutCase {"Empty", "", std::nullopt}, LayoutCase {"Garbage", "garbage", std::nullopt},
        LayoutCase {"TooFewNumbers", "0,0,960", std::nullopt},
        LayoutCase {"PartialAvailable", "0,0,960,1080,0,0,960", std::nullopt},
        LayoutCase {"TrailingComma", "0,0,960,1080,", std::nullopt},
        LayoutCase {"InnerSpace", "0, 0,960,1080", std::nullopt}, LayoutCase {"ZeroWidth", "0,0,0,1080", std::nullopt},
        LayoutCase {"NegativeWidth", "0,0,-960,1080", std::nullopt},
        LayoutCase {"AvailableOutsideFrame", "0,0,960,1080,0,0,961,1080", std::nullopt},
        LayoutCase {"EmptyAvailable", "0,0,960,1080,0,0,0,0", std::nullopt},
        LayoutCase {"MissingScale", "0,0,960,1080@", std::nullopt},
        LayoutCase {"ZeroScale", "0,0,960,1080@0", std::nullopt},
        LayoutCase {"NegativeScale", "0,0,960,1080@-1", std::nullopt},
        LayoutCase {"ScaleWithSuffix", "0,0,960,1080@1.5x", std::nullopt},
        LayoutCase {"TwoScales", "0,0,960,1080@1@2", std::nullopt},
        LayoutCase {"TrailingSemicolon", "0,0,960,1080;", std::nullopt},
        LayoutCase {"EmptyEntry", "0,0,960,1080;;960,0,960,1080", std::nullopt},
        LayoutCase {"SecondEntryBroken", "0,0,960,1080;960,0,960", std::nullopt},
        LayoutCase {"NumberTooBig", "99999999999,0,10,10", std::nullopt},
        LayoutCase {"EdgePastIntRange", "2147483000,0,1000,10", std::nullopt},
        LayoutCase {"HexNumber", "0x10,0,960,1080", std::nullopt},
        LayoutCase {"NoneWithScreens", "none;0,0,960,1080", std::nullopt}),
    caseName<LayoutCase>);

TEST(Screens, RealScreensComeFromQtWithThePrimaryFirst)
{
    TestScreensVariable variable;
    qunsetenv("QUOBIX_TEST_SCREENS");
    const QList<ScreenInfo> screens = Screens::all();
    ASSERT_FALSE(screens.isEmpty());
    const QScreen* primary = QGuiApplication::primaryScreen();
    EXPECT_EQ(screens.first().name.toStdString(), primary->name().toStdString());
    EXPECT_EQ(str(screens.first().frame), str(primary->geometry()));
    EXPECT_EQ(str(screens.first().available), str(primary->availableGeometry()));
    EXPECT_EQ(screens.size(), QGuiApplication::screens().size());
    // The headless desktop is one 1920x1080 screen at scale 1.
    EXPECT_EQ(str(screens.first().frame), "0,0 1920x1080");
    EXPECT_DOUBLE_EQ(screens.first().scale, 1);
}

// Qt keeps a screen's native corner and scales only its size; the native frame says where
// the screen's pixels lie on the root window.
TEST(Screens, NativeFrameKeepsTheCornerAndScalesTheSize)
{
    TestScreensVariable variable;
    variable.set("960,0,960,540@2;-1280,-200,1280,1024@1.25;0,540,801,601");
    const QList<ScreenInfo> screens = Screens::all();
    ASSERT_EQ(screens.size(), 3);
    EXPECT_EQ(str(screens[0].nativeFrame), "960,0 1920x1080");
    EXPECT_EQ(str(screens[1].nativeFrame), "-1280,-200 1600x1280");
    EXPECT_EQ(str(screens[2].nativeFrame), "0,540 801x601");

    qunsetenv("QUOBIX_TEST_SCREENS");
    const QScreen* primary = QGuiApplication::primaryScreen();
    const ScreenInfo real = Screens::all().first();
    EXPECT_EQ(str(real.nativeFrame),
        str(QRect(primary->geometry().topLeft(), primary->geometry().size() * primary->devicePixelRatio())));
}

struct PointerCase {
    const char* name;
    const char* layout;
    QPoint pointer;
    std::optional<QRect> expectedFrame; // nullopt: no screen at all
};

void PrintTo(const PointerCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScreensUnderCursor : public testing::TestWithParam<PointerCase> {};

TEST_P(ScreensUnderCursor, PicksTheScreenHoldingThePointerElseThePrimary)
{
    const PointerCase c = GetParam();
    TestScreensVariable variable;
    variable.set(c.layout);
    // Another test process on the same desktop may move the pointer in between: try again,
    // waiting a little longer each time so two such tests fall out of step.
    std::optional<ScreenInfo> screen;
    QPoint seen;
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTest::qWait(attempt * 25);
        ASSERT_TRUE(XTools::movePointer(c.pointer));
        screen = Screens::underCursor();
        seen = Screens::cursorPos();
        if (seen == c.pointer)
            break;
    }
    ASSERT_EQ(str(seen), str(c.pointer));
    ASSERT_EQ(screen.has_value(), c.expectedFrame.has_value()) << c.layout;
    if (screen)
        EXPECT_EQ(str(screen->frame), str(*c.expectedFrame)) << c.layout;
}

INSTANTIATE_TEST_SUITE_P(Table, ScreensUnderCursor,
    testing::Values(PointerCase {"RightScreen", "0,0,960,1080;960,0,960,1080", QPoint(1500, 700), kRight},
        PointerCase {"LeftScreen", "0,0,960,1080;960,0,960,1080", QPoint(100, 100), kLeft},
        // Edges: the last column of the left screen, the first of the right one.
        PointerCase {"LastColumnOfLeft", "0,0,960,1080;960,0,960,1080", QPoint(959, 5), kLeft},
        PointerCase {"FirstColumnOfRight", "0,0,960,1080;960,0,960,1080", QPoint(960, 5), kRight},
        // The pointer outside every described screen falls back to the primary.
        PointerCase {
            "OutsideAllFallsBackToPrimary", "500,0,400,400;0,0,400,400", QPoint(1500, 900), QRect(500, 0, 400, 400)},
        PointerCase {"NoScreens", "none", QPoint(100, 100), std::nullopt}),
    caseName<PointerCase>);

} // namespace
