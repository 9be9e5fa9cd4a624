#include "recording/RecordSetup.h"
#include "recording/RecordError.h"

#include <gtest/gtest.h>

namespace {

ScreenInfo screen(QString name, QRect frame, double scale, QPoint nativeCorner)
{
    ScreenInfo s;
    s.name = std::move(name);
    s.frame = frame;
    s.available = frame;
    s.scale = scale;
    s.nativeFrame = QRect(nativeCorner, frame.size() * scale);
    return s;
}

// A 1920 × 1080 primary at scale 1 and a 1512 × 982-point screen at scale 2 to its right.
ScreenLayout twoScreens()
{
    return ScreenLayout({screen("A", QRect(0, 0, 1920, 1080), 1, QPoint(0, 0)),
        screen("B", QRect(1920, 0, 1512, 982), 2, QPoint(1920, 0))});
}

ShareableContent contentFor(const ScreenLayout& layout)
{
    ShareableContent content;
    for (const ScreenInfo& s : layout.screens())
        content.displays.append({s.name, s.nativeFrame});
    return content;
}

ShareableWindow window(quint32 id, QRectF frame)
{
    ShareableWindow w;
    w.id = id;
    w.frame = frame;
    return w;
}

} // namespace

TEST(RecordError, DescriptionsAreTheUsersSentences)
{
    EXPECT_EQ(RecordError::failed("окно закрыто или свёрнуто").description(),
        QStringLiteral("Запись не удалась: окно закрыто или свёрнуто"));
    EXPECT_EQ(RecordError::failed("").description(), QStringLiteral("Запись не удалась: "));
    EXPECT_EQ(RecordError::noPermission().description(), QStringLiteral("Нет разрешения на запись экрана"));
    EXPECT_EQ(RecordError::noDisplay().description(), QStringLiteral("Не нашёлся экран для записи"));
}

TEST(RecordFit, SizesForQualityAndScale)
{
    struct Case {
        QSizeF points;
        double scale;
        long long quality;
        double maxSide;
        QSize expected;
    };
    const Case cases[] = {
        // Above the nominal side at 2×: a whole factor, up to 4096 pixels kept sharp.
        {{1512, 982}, 2, 1080, 1920, {3024, 1964}},
        {{2560, 1440}, 2, 1080, 1920, {2560, 1440}}, // 5120 px: halved
        {{2560, 1440}, 2, 1440, 2560, {2560, 1440}},
        // Other qualities scale down to the side, rounded down to even.
        {{1512, 982}, 2, 720, 1280, {1280, 830}},
        {{2139, 1000}, 1, 720, 1280, {1280, 598}}, // no truncation loss on the long side
        {{1000, 2139}, 1, 720, 1280, {598, 1280}},
        // At scale 1 the whole-factor rule does not apply.
        {{3000, 1000}, 1, 1080, 1920, {1920, 640}},
        // Never enlarged; odd sides rounded down to even; 2 at least.
        {{641, 481}, 1, 1080, 1920, {640, 480}},
        {{1, 1}, 2, 1080, 1920, {2, 2}},
        {{1, 1}, 1, 1080, 1920, {2, 2}},
        {{0, 0}, 1, 1080, 1920, {2, 2}},
        {{5000, 3}, 1, 2160, 3840, {3840, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordSetup::fit(c.points, c.scale, c.quality, c.maxSide), c.expected)
            << c.points.width() << "×" << c.points.height() << " @" << c.scale << " q" << c.quality;
    }
}

TEST(RecordFit, FrameRateAndQueueDepth)
{
    struct Case {
        long long fps;
        int expectedFps;
        int expectedDepth;
    };
    const Case cases[] = {
        {0, 1, 5}, {-5, 1, 5}, {1, 1, 5}, {2, 2, 5}, {30, 30, 5}, {31, 31, 8}, {60, 60, 8},
        {5'000'000'000LL, 240, 8}, // past 32 bits: held, never wrapped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordSetup::framesPerSecond(c.fps), c.expectedFps) << c.fps;
        EXPECT_EQ(RecordSetup::queueDepth(c.fps), c.expectedDepth) << c.fps;
    }
}

TEST(RecordMicrophone, RoutingTable)
{
    const std::optional<QString> usb = QStringLiteral("alsa_input.usb");
    struct Case {
        bool microphone, allowed, systemAudio, tracks, trackMade;
        std::optional<QString> device;
        bool intoStream, intoTrack;
    };
    const Case cases[] = {
        {false, true, true, true, true, usb, false, false},           // not asked for
        {true, false, true, false, false, usb, false, false},         // not permitted: silently without
        {true, true, false, false, false, usb, true, false},          // mixed into the stream
        {true, true, true, false, false, std::nullopt, false, false}, // no microphone: nothing recorded
        {true, true, true, true, true, std::nullopt, false, false},   // nor into a track of its own
        {true, true, true, true, true, usb, false, true},             // its own track
        {true, true, true, true, false, usb, true, false},            // no track could be made
        {true, true, false, true, true, usb, true, false},            // a track needs system sound
    };
    for (const Case& c : cases) {
        const RecordSetup::MicRoute route
            = RecordSetup::routeMicrophone(c.microphone, c.allowed, c.systemAudio, c.tracks, c.trackMade, c.device);
        EXPECT_EQ(route.intoStream, c.intoStream);
        EXPECT_EQ(route.intoTrack, c.intoTrack);
        if (route.intoStream || route.intoTrack)
            EXPECT_EQ(route.device, c.device);
    }
    EXPECT_TRUE(RecordSetup::wantsTrack(true, true, true, true));
    EXPECT_FALSE(RecordSetup::wantsTrack(true, true, false, true));
}

TEST(RecordPlan, AnAreaIsTakenFromTheScreenHoldingMostOfIt)
{
    const ScreenLayout layout = twoScreens();
    const ShareableContent content = contentFor(layout);
    RecordSetup::Prefs prefs;
    // Desktop coordinates: y up from the primary's bottom edge. 400 × 300 points on B, 100
    // points above the primary's bottom, i.e. 680 points below the top.
    auto onB = RecordSetup::plan(RecordTarget::area({2000, 100, 400, 300}), content, layout, prefs, false, {});
    ASSERT_TRUE(onB.ok());
    EXPECT_EQ(onB.value().stream.source, QRect(1920 + 160, 1360, 800, 600));
    EXPECT_EQ(onB.value().stream.display, layout.screens().at(1).nativeFrame);
    EXPECT_EQ(onB.value().stream.size, QSize(800, 600));

    // Straddling: 100 points on A, 300 on B → recorded relative to B.
    auto straddle = RecordSetup::plan(RecordTarget::area({1820, 100, 400, 300}), content, layout, prefs, false, {});
    ASSERT_TRUE(straddle.ok());
    EXPECT_EQ(straddle.value().stream.display, layout.screens().at(1).nativeFrame);
    EXPECT_EQ(straddle.value().stream.source.topLeft(), QPoint(1920 - 200, 1360));

    // Off every screen, or a screen without its display: noDisplay.
    auto off = RecordSetup::plan(RecordTarget::area({-5000, -5000, 10, 10}), content, layout, prefs, false, {});
    ASSERT_FALSE(off.ok());
    EXPECT_EQ(off.error(), RecordError::noDisplay());
    ShareableContent noDisplays;
    auto gone = RecordSetup::plan(RecordTarget::area({10, 10, 10, 10}), noDisplays, layout, prefs, false, {});
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error(), RecordError::noDisplay());
    auto noScreens = RecordSetup::plan(RecordTarget::area({10, 10, 10, 10}), content, ScreenLayout(), prefs, false, {});
    ASSERT_FALSE(noScreens.ok());
    EXPECT_EQ(noScreens.error(), RecordError::noDisplay());
}

TEST(RecordPlan, ScaleOneAndAutomaticZoomDecideCaptureAndOutputSizes)
{
    const ScreenLayout layout = twoScreens();
    const ShareableContent content = contentFor(layout);
    const RecordTarget target = RecordTarget::screenNamed("B");
    struct Case {
        bool scale1x;
        bool zoom;
        QSize capture;
        QSize output;
    };
    const Case cases[] = {
        {false, false, {3024, 1964}, {3024, 1964}},
        {true, false, {1512, 982}, {1512, 982}},
        // Automatic zoom keeps the screen's scale; its log still gets the 1× size.
        {true, true, {3024, 1964}, {1512, 982}},
    };
    for (const Case& c : cases) {
        RecordSetup::Prefs prefs;
        prefs.scale1x = c.scale1x;
        auto plan = RecordSetup::plan(target, content, layout, prefs, c.zoom, {});
        ASSERT_TRUE(plan.ok());
        EXPECT_EQ(plan.value().stream.size, c.capture) << c.scale1x << c.zoom;
        EXPECT_EQ(plan.value().outputSize, c.output) << c.scale1x << c.zoom;
        EXPECT_EQ(plan.value().stream.source, layout.screens().at(1).nativeFrame);
    }
    auto unknown = RecordSetup::plan(RecordTarget::screenNamed("Z"), content, layout, RecordSetup::Prefs {}, false, {});
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error(), RecordError::noDisplay());
}

TEST(RecordPlan, AWindowIsRecordedAloneWithItsCropOrWhole)
{
    const ScreenLayout layout = twoScreens();
    ShareableContent content = contentFor(layout);
    // Capture coordinates (y down); the window lies on B (scale 2).
    content.windows.append(window(42, QRectF(2000, 100, 600, 400)));
    RecordSetup::Prefs prefs;
    struct Case {
        std::optional<QRectF> crop;
        QRect pixels;
        QSize size;
    };
    const Case cases[] = {
        {std::nullopt, QRect(), {1200, 800}}, {QRectF(10, 20, 100, 50), QRect(20, 40, 200, 100), {200, 100}},
        {QRectF(550, 350, 100, 100), QRect(1100, 700, 100, 100), {100, 100}}, // clipped to the window
        {QRectF(700, 500, 50, 50), QRect(), {1200, 800}},                     // outside: the whole window
    };
    for (const Case& c : cases) {
        auto plan = RecordSetup::plan(RecordTarget::windowOf(42, c.crop), content, layout, prefs, false, {});
        ASSERT_TRUE(plan.ok());
        EXPECT_EQ(plan.value().stream.window, 42u);
        EXPECT_EQ(plan.value().stream.windowCrop, c.pixels);
        EXPECT_EQ(plan.value().stream.size, c.size);
    }
    auto gone = RecordSetup::plan(RecordTarget::windowOf(43), content, layout, prefs, false, {});
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().description(), QStringLiteral("Запись не удалась: окно закрыто или свёрнуто"));
}

TEST(RecordPlan, StreamSettingsFollowThePreferences)
{
    const ScreenLayout layout = twoScreens();
    const ShareableContent content = contentFor(layout);
    RecordSetup::Prefs prefs;
    prefs.fps = 60;
    prefs.cursor = false;
    prefs.clicks = true;
    prefs.mono = true;
    auto plan = RecordSetup::plan(RecordTarget::screenNamed("A"), content, layout, prefs, false, {});
    ASSERT_TRUE(plan.ok());
    const ScreenStreamSettings& s = plan.value().stream;
    EXPECT_EQ(s.fps, 60);
    EXPECT_EQ(s.queueDepth, 8);
    EXPECT_FALSE(s.showsCursor);
    EXPECT_FALSE(s.showsClicks) << "click rings need the pointer shown";
    EXPECT_EQ(s.channels, 1);
    prefs.cursor = true;
    prefs.mono = false;
    auto withCursor = RecordSetup::plan(RecordTarget::screenNamed("A"), content, layout, prefs, false, {});
    ASSERT_TRUE(withCursor.ok());
    EXPECT_TRUE(withCursor.value().stream.showsClicks);
    EXPECT_EQ(withCursor.value().stream.channels, 2);
}

TEST(RecordPlan, OwnWindowsIconsAndNotificationsStayOutButTheKeyOverlayStaysIn)
{
    ShareableContent content;
    ShareableWindow own = window(1, {});
    own.isOwn = true;
    ShareableWindow keyOverlay = window(2, {});
    keyOverlay.isOwn = true;
    keyOverlay.layer = 101;
    ShareableWindow icons = window(3, {});
    icons.isDesktop = true;
    icons.layer = -20;
    ShareableWindow bubble = window(4, {});
    bubble.isNotification = true;
    ShareableWindow other = window(5, {});
    content.windows = {own, keyOverlay, icons, bubble, other};
    struct Case {
        bool hideIcons;
        bool dnd;
        std::optional<quint32> keep;
        QList<quint32> expected;
    };
    const Case cases[] = {
        {false, false, std::nullopt, {1, 2}},
        {false, false, 2u, {1}},
        {true, false, 2u, {1, 3}},
        {true, true, 2u, {1, 3, 4}},
        {false, true, std::nullopt, {1, 2, 4}},
    };
    for (const Case& c : cases) {
        RecordSetup::Prefs prefs;
        prefs.hideIcons = c.hideIcons;
        prefs.dnd = c.dnd;
        EXPECT_EQ(RecordSetup::excludedWindows(content, prefs, c.keep), c.expected) << c.hideIcons << c.dnd;
    }
}

TEST(RecordPlan, WindowsOfThisProcessJoinTheListedOnesOnceAndTheKeyOverlayStaysIn)
{
    struct Case {
        QList<quint32> listed;
        QSet<quint32> own;
        std::optional<quint32> keep;
        QList<quint32> expected;
    };
    const Case cases[] = {
        // A bar the window manager does not list yet, beside a listed notification.
        {{4}, {7}, std::nullopt, {4, 7}},
        // Listed own windows are not repeated; new ones follow in id order.
        {{1, 4}, {9, 1, 3}, std::nullopt, {1, 4, 3, 9}},
        // The key overlay is one of ours and stays in the picture.
        {{1}, {1, 2}, 2u, {1}},
        {{}, {}, 2u, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordSetup::withOwnWindows(c.listed, c.own, c.keep), c.expected) << c.listed.size();
}
