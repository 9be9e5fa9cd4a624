#include "shots/PinBoard.h"

#include "app/controls/HudIcon.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/Prefs.h"
#include "shots/PinView.h"
#include "shots/PinWindow.h"
#include "support/QtPrinters.h"
#include "support/XTools.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// One screen whose visible area (1440 × 875 at 0,25) leaves a menu bar and a dock, far from
// where the real pointer is, so every pin lands on it.
constexpr const char* kScreen = "0,0,1440,960,0,25,1440,875";

class PinBoardTest : public testing::Test {
protected:
    PinBoardTest()
    {
        Prefs::registerDefaults();
        qputenv("QUOBIX_TEST_SCREENS", kScreen);
    }
    ~PinBoardTest() override
    {
        qunsetenv("QUOBIX_TEST_SCREENS");
        for (const char* key : {PrefKey::pinRound, PrefKey::pinShadow, PrefKey::pinBorder})
            PrefStore::shared().remove(QString::fromLatin1(key));
    }

    static QImage picture(QSize size, QColor colour = Qt::red)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    }

    PinBoard board;
};

TEST_F(PinBoardTest, TwoPinsOfOneImageAreIndependentAndUnpinRemovesOnlyTheOneClicked)
{
    const QImage image = picture({4000, 3000});
    board.pin(image, QSizeF(4000, 3000));
    board.pin(image, QSizeF(4000, 3000));
    ASSERT_EQ(board.windows().size(), 2);
    PinWindow* first = board.windows()[0];
    QPointer<PinWindow> second = board.windows()[1];
    ASSERT_NE(first, second.data());

    for (PinWindow* window : board.windows()) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->contentGeometry(), QRect(370, 200, 700, 525));
        EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
        HudIcon* unpin = window->unpinButton();
        EXPECT_EQ(unpin->symbol(), QStringLiteral("xmark"));
        EXPECT_EQ(unpin->toolTip(), QStringLiteral("Открепить"));
        EXPECT_TRUE(unpin->isSolid());
        // 6 points below the picture's top edge and left of its right edge.
        EXPECT_EQ(unpin->geometry(), QRect(700 - 6 - HudIcon::side, 6, HudIcon::side, HudIcon::side));
        EXPECT_EQ(unpin->parentWidget(), window->view());
    }

    QPointer<PinWindow> gone = first;
    ASSERT_TRUE(first->unpinButton()->performPress());
    EXPECT_FALSE(first->isVisible());
    ASSERT_EQ(board.windows().size(), 1);
    EXPECT_EQ(board.windows()[0], second.data());
    EXPECT_TRUE(second->isVisible());

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_FALSE(second.isNull());

    // Unpinning a window the board no longer holds changes nothing.
    board.unpin(nullptr);
    EXPECT_EQ(board.windows().size(), 1);
}

TEST_F(PinBoardTest, PictureWithoutAreaPinsNothing)
{
    board.pin(picture({10, 10}), QSizeF(0, 100));
    board.pin(picture({10, 10}), QSizeF(100, 0));
    board.pin(QImage(), QSizeF());
    EXPECT_TRUE(board.windows().isEmpty());
}

TEST_F(PinBoardTest, NoScreenPinsNothing)
{
    qputenv("QUOBIX_TEST_SCREENS", "none");
    board.pin(picture({100, 100}), QSizeF(100, 100));
    EXPECT_TRUE(board.windows().isEmpty());
}

TEST_F(PinBoardTest, StylePreferencesAreReadAtPinTimeOnly)
{
    board.pin(picture({200, 100}), QSizeF(200, 100));

    PrefStore::shared().set(QString::fromLatin1(PrefKey::pinRound), false);
    PrefStore::shared().set(QString::fromLatin1(PrefKey::pinShadow), false);
    PrefStore::shared().set(QString::fromLatin1(PrefKey::pinBorder), true);
    board.pin(picture({200, 100}), QSizeF(200, 100));
    ASSERT_EQ(board.windows().size(), 2);

    PinWindow* defaults = board.windows()[0];
    PinWindow* changed = board.windows()[1];
    // The first pin keeps the defaults: rounded, shadow (where it can be drawn), no border.
    EXPECT_DOUBLE_EQ(defaults->view()->radius(), PinView::cornerRadius);
    EXPECT_FALSE(defaults->view()->style().bordered);
    EXPECT_TRUE(defaults->isShadowed());
    EXPECT_FALSE(defaults->mask().isEmpty());

    EXPECT_DOUBLE_EQ(changed->view()->radius(), 0);
    EXPECT_TRUE(changed->view()->style().bordered);
    EXPECT_FALSE(changed->isShadowed());
    EXPECT_TRUE(changed->mask().isEmpty());
    // Both show the picture at its own size, centred on the visible area (y 25 + 437.5 − 50).
    EXPECT_EQ(defaults->contentGeometry(), QRect(620, 413, 200, 100));
    EXPECT_EQ(changed->contentGeometry(), QRect(620, 413, 200, 100));
}

TEST_F(PinBoardTest, RetinaShotIsShownAtItsPointSize)
{
    // A 400 × 200-pixel shot taken at scale 2 is pinned at 200 × 100 points.
    board.pin(picture({400, 200}), QSizeF(200, 100));
    ASSERT_EQ(board.windows().size(), 1);
    EXPECT_EQ(board.windows()[0]->contentGeometry().size(), QSize(200, 100));
}

} // namespace
