// The window picker's choice of windows over a given snapshot, its hover memory and the
// placement of a window's label; no overlay is shown here.
#include "capture/WindowPicker.h"
#include "capture/PickerView.h"
#include "platform/DesktopSnapshot.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One 1920 × 1080 screen with a second one left of it, so that Qt's global coordinates
// (origin at the left screen) and capture coordinates (origin at the primary) differ.
ScreenLayout twoScreens()
{
    // Frame, available area and native frame share one rectangle per screen, so the origin shift
    // alone enters the expected numbers.
    ScreenInfo primary;
    primary.name = QStringLiteral("main");
    primary.frame = primary.available = primary.nativeFrame = QRect(1280, 0, 1920, 1080);
    ScreenInfo left;
    left.name = QStringLiteral("left");
    left.frame = left.available = left.nativeFrame = QRect(0, 0, 1280, 1024);
    return ScreenLayout({primary, left});
}

// Leaves isOnScreen and isOwn at the defaults of ShareableWindow; offScreen and ownAlert below
// change them for the cases that need it.
ShareableWindow window(quint32 id, QRectF frame, int layer = 0, QString owner = {}, QString title = {})
{
    ShareableWindow w;
    w.id = id;
    w.frame = frame;
    w.layer = layer;
    w.owner = owner;
    w.title = title;
    return w;
}

// Keeps the order of the items, so one comparison checks both which windows were picked and how
// they are stacked.
std::vector<quint32> ids(const QList<WindowPicker::Item>& items)
{
    std::vector<quint32> result;
    for (const WindowPicker::Item& item : items)
        result.push_back(item.window.id);
    return result;
}

// One row of the table below. The name becomes part of the gtest name, so it must be unique and
// hold no spaces or punctuation. zOrder maps a window id to its place, the lower number coming
// first, and may leave windows out. dialogs holds the ids of own windows to offer although they
// lie off the normal layer.
struct CollectCase {
    std::string name;
    QList<ShareableWindow> windows;
    QHash<quint32, qsizetype> zOrder;
    QSet<quint32> dialogs;
    std::vector<quint32> expected;
};

// Test names carry the case; gtest prints the name instead of the bytes.
void PrintTo(const CollectCase& c, std::ostream* os)
{
    *os << c.name;
}

class PickerCollect : public testing::TestWithParam<CollectCase> {};

TEST_P(PickerCollect, OffersTheRightWindowsInStackingOrder)
{
    const CollectCase& c = GetParam();
    ShareableContent content;
    content.windows = c.windows;
    EXPECT_EQ(ids(WindowPicker::collect(content, c.zOrder, c.dialogs, twoScreens())), c.expected);
}

// At 300 × 300 on the normal layer it passes the other conditions, so isOnScreen alone decides
// that it is left out.
ShareableWindow offScreen()
{
    ShareableWindow w = window(7, QRectF(0, 0, 300, 300));
    w.isOnScreen = false;
    return w;
}

// Serves two cases: with its id 8 in dialogs it is offered, and with an empty set its popup layer
// keeps it out.
ShareableWindow ownAlert()
{
    ShareableWindow w = window(8, QRectF(0, 0, 300, 200), WindowLayer::popup, QStringLiteral("quobix"));
    w.isOwn = true;
    return w;
}

// In the first case places 5 and 3 put window 2 before window 1. A side of exactly 40 is too small
// while 40.5 is enough, and both sides must pass. In the last case places 4 and 9 give 1, 3, and
// the windows without a place follow as listed: 2, 4.
INSTANTIATE_TEST_SUITE_P(Cases, PickerCollect,
    testing::Values(
        CollectCase {"ZOrderWinsOverListOrder",
            {window(1, QRectF(0, 0, 500, 500)), window(2, QRectF(100, 100, 500, 500))}, {{1, 5}, {2, 3}}, {}, {2, 1}},
        CollectCase {"TooNarrowOrTooLowLeftOut",
            {window(1, QRectF(0, 0, 40, 100)), window(2, QRectF(0, 0, 100, 40)), window(3, QRectF(0, 0, 41, 41)),
                window(4, QRectF(0, 0, 40.5, 300))},
            {}, {}, {3, 4}},
        CollectCase {"OffScreenLeftOut", {offScreen(), window(1, QRectF(0, 0, 300, 300))}, {}, {}, {1}},
        CollectCase {"OwnKeptDialogOffTheNormalLayerOffered", {ownAlert()}, {}, {8}, {8}},
        CollectCase {"OtherLayersLeftOut",
            {window(1, QRectF(0, 0, 300, 300), WindowLayer::dock),
                window(2, QRectF(0, 0, 300, 300), WindowLayer::desktop),
                window(3, QRectF(0, 0, 300, 300), WindowLayer::above), ownAlert()},
            {}, {}, {}},
        CollectCase {"UnstackedWindowsLastInListOrder",
            {window(1, QRectF(0, 0, 300, 300)), window(2, QRectF(0, 0, 300, 300)), window(3, QRectF(0, 0, 300, 300)),
                window(4, QRectF(0, 0, 300, 300))},
            {{3, 9}, {1, 4}}, {}, {1, 3, 2, 4}}),
    [](const auto& info) { return info.param.name; });

TEST(PickerItems, RectIsInQtGlobalCoordinatesAndLabelJoinsTheKnownParts)
{
    ShareableContent content;
    content.windows = {window(1, QRectF(10, 20, 300, 200), 0, QStringLiteral("Firefox"), QStringLiteral("Почта")),
        window(2, QRectF(-500, 20, 300, 200), 0, QStringLiteral("XLogo"), {}),
        window(3, QRectF(400, 20, 300, 200), 0, {}, QStringLiteral("Без имени")), window(4, QRectF(800, 20, 300, 200))};
    // The stacking is derived from the same content here, and the indexed checks below count on
    // the four windows keeping their list order.
    const QList<WindowPicker::Item> items
        = WindowPicker::collect(content, WindowPicker::zOrder(content), {}, twoScreens());
    // Stops the test on a wrong count, since indexing past the end of the list below would be
    // invalid.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].rect, QRectF(1290, 20, 300, 200)); // the primary starts 1280 right of Qt's origin
    // Left of the primary the capture x is negative: -500 + 1280 = 780.
    EXPECT_EQ(items[1].rect, QRectF(780, 20, 300, 200));
    EXPECT_EQ(items[0].label, QStringLiteral("Firefox — Почта"));
    EXPECT_EQ(items[1].label, QStringLiteral("XLogo"));
    EXPECT_EQ(items[2].label, QStringLiteral("Без имени"));
    // Neither owner nor title gives an empty label, without a stray dash; an empty string and a
    // null one compare equal here.
    EXPECT_EQ(items[3].label, QString());
}

// Three windows on a 1000 × 800 screen: A and B side by side, C inside A and in front of it.
class PickerHover : public testing::Test {
protected:
    // The items go in front to back, C first, because the order of the list decides which window
    // wins where they overlap. A null image is enough, as the tests ask only about hovering.
    PickerHover()
        : view(screen(),
            {item(3, QRectF(150, 150, 100, 100)), item(1, QRectF(100, 100, 300, 300)),
                item(2, QRectF(400, 100, 300, 300))},
            QImage())
    {
    }

    static ScreenInfo screen()
    {
        ScreenInfo s;
        s.frame = s.available = s.nativeFrame = QRect(0, 0, 1000, 800);
        return s;
    }
    // With the screen's origin at zero, capture and global coordinates coincide, so one rectangle
    // serves as both frame and rect.
    static WindowPicker::Item item(quint32 id, QRectF rect)
    {
        return WindowPicker::Item {window(id, rect), rect, QString::number(id)};
    }
    // Zero stands for no window, so no item of the fixture may have the id 0.
    static quint32 idOf(const WindowPicker::Item* item) { return item ? item->window.id : 0; }

    // gtest builds a new fixture for each test, so the hover memory starts empty every time.
    PickerView view;
};

TEST_F(PickerHover, FrontWindowWinsAndEdgesBelongToThePixelsInside)
{
    view.highlight(QPoint(200, 200));
    EXPECT_EQ(idOf(view.hovered()), 3u) << "C lies in front of A";
    view.highlight(QPoint(120, 120));
    EXPECT_EQ(idOf(view.hovered()), 1u);
    view.highlight(QPoint(100, 100));
    EXPECT_EQ(idOf(view.hovered()), 1u) << "the first column and row are inside";
    view.highlight(QPoint(399, 399));
    EXPECT_EQ(idOf(view.hovered()), 1u);
    view.highlight(QPoint(400, 250));
    EXPECT_EQ(idOf(view.hovered()), 2u) << "the column after A's last is B's first";
    // B starts at 400 and is 300 wide, so its last column is 699 and 700 is already outside.
    view.highlight(QPoint(700, 250));
    EXPECT_EQ(view.hovered(), nullptr);
}

// recent is filled when the pointer goes from a window to empty space, not when it goes from one
// window straight to another. choice gives the hovered window, or the recent one when nothing is
// hovered.
TEST_F(PickerHover, LeavingEveryWindowRemembersTheLastOne)
{
    EXPECT_EQ(view.choice(), nullptr);
    view.highlight(QPoint(900, 700));
    EXPECT_EQ(view.choice(), nullptr) << "nothing hovered yet, nothing remembered";
    view.highlight(QPoint(120, 120));
    view.highlight(QPoint(500, 200)); // straight from A to B
    EXPECT_EQ(view.recent(), nullptr);
    view.highlight(QPoint(900, 700));
    EXPECT_EQ(view.hovered(), nullptr);
    EXPECT_EQ(idOf(view.recent()), 2u);
    EXPECT_EQ(idOf(view.choice()), 2u);
    view.highlight(QPoint(200, 200));
    EXPECT_EQ(idOf(view.choice()), 3u) << "the hovered window comes before the remembered one";
}

TEST(PickerLabel, ShortensTwoCharactersAtATimeDownToFour)
{
    // Measures with the font given to fitLabel; widths taken in another font would make the limits
    // below meaningless.
    const QFont font = PickerView::labelFont();
    const QFontMetricsF metrics(font);
    const QString longText = QStringLiteral("Текстовый редактор — очень длинное название документа.txt");
    const QString fitted = PickerView::fitLabel(longText, font, 200);
    EXPECT_TRUE(fitted.endsWith(QStringLiteral("…")));
    // The text gets the window's width less 20, here 200 - 20 = 180.
    EXPECT_LE(metrics.horizontalAdvance(fitted), 180);
    // One step less would not have fitted.
    const QString previous = longText.left(fitted.size() + 1) + QStringLiteral("…");
    // A fitted text of n characters and the ellipsis has size n + 1. The step before kept n + 2
    // characters, which is size + 1.
    EXPECT_GT(metrics.horizontalAdvance(previous), 180);

    EXPECT_EQ(PickerView::fitLabel(QStringLiteral("Окно"), font, 0), QStringLiteral("Окно"))
        << "fewer than five characters stay whole";
    EXPECT_EQ(PickerView::fitLabel(QStringLiteral("Короткое"), font, 400), QStringLiteral("Короткое"));
    // A 60-wide window still leaves 100 for the text.
    const QString narrow = PickerView::fitLabel(longText, font, 60);
    EXPECT_LE(metrics.horizontalAdvance(narrow), 100);
    // Guards against cutting too much: two more letters must come near the limit or pass it. The
    // slack of two average characters allows for letters of different widths.
    EXPECT_GT(metrics.horizontalAdvance(narrow + QStringLiteral("ab")), 100 - 2 * metrics.averageCharWidth());
}

TEST(PickerLabel, PillSitsAboveOrInsideAndStaysOnTheScreen)
{
    const QRectF bounds(0, 0, 1000, 800);
    const QSizeF text(80, 16);
    // The pill adds 20 to the text's width and 10 to its height: 80 × 16 becomes 100 × 26.
    // Centring gives x = 300 + (200 - 100) / 2 = 350, and y = 300 - 8 - 26 = 266.
    EXPECT_EQ(PickerView::labelPill(text, QRectF(300, 300, 200, 100), bounds), QRectF(350, 266, 100, 26))
        << "centred, 8 above the window";
    // Above the window y would be 10 - 8 - 26 = -24, off the screen, so the pill moves to 10 + 8 =
    // 18.
    EXPECT_EQ(PickerView::labelPill(text, QRectF(300, 10, 200, 100), bounds), QRectF(350, 18, 100, 26))
        << "no room above: 8 inside the top";
    // Centred, the left edge would be at -60; it is held 8 inside the screen.
    EXPECT_EQ(PickerView::labelPill(text, QRectF(-50, 300, 80, 100), bounds).left(), 8);
    // Centred, the right edge would be at 1050; it is held at 1000 - 8 = 992.
    EXPECT_EQ(PickerView::labelPill(text, QRectF(960, 300, 80, 100), bounds).right(), 992);
}

} // namespace
