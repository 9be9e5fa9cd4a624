// The links bar as a window: three rows at most under the heading, centred above the bottom
// of the screen under the pointer, never taking focus; a newer bar replaces the older one and
// restarts the 12 seconds; it closes by itself, by "Закрыть" and by "Открыть", which hands
// only web pages to the browser.
#include "shots/LinkBar.h"

#include "capture/Capture.h"
#include "shots/LinkPanel.h"
#include "support/UrlCatcher.h"
#include "support/XTools.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QList<QUrl> urls(int count)
{
    QList<QUrl> list;
    for (int i = 1; i <= count; ++i)
        list << QUrl(u"https://site%1.ru/page"_s.arg(i));
    return list;
}

LinkPanel* shownBar()
{
    return qobject_cast<LinkPanel*>(LinkBar::current());
}

QPushButton* button(const char* name, int row = 0)
{
    const QList<QPushButton*> found = shownBar()->findChildren<QPushButton*>(QString::fromLatin1(name));
    return row < found.size() ? found.at(row) : nullptr;
}

} // namespace

class LinkBarWindow : public testing::Test {
protected:
    void TearDown() override { LinkBar::close(); }
};

TEST_F(LinkBarWindow, ShowsAtMostThreeRowsUnderTheHeading)
{
    for (const int count : {1, 3, 5}) {
        SCOPED_TRACE(count);
        LinkBar::show(urls(count));
        LinkPanel* bar = shownBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->heading(), LinkBar::heading(count));
        const QList<QLabel*> rows = bar->findChildren<QLabel*>(u"LinkBarLink"_s);
        ASSERT_EQ(rows.size(), std::min(count, 3));
        EXPECT_EQ(rows.first()->text(), u"https://site1.ru/page"_s);
        EXPECT_EQ(bar->findChildren<QPushButton*>(u"LinkBarOpen"_s).size(), rows.size());
        EXPECT_GE(bar->width(), 460);
        EXPECT_TRUE(bar->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        EXPECT_TRUE(bar->testAttribute(Qt::WA_ShowWithoutActivating));
        for (QPushButton* each : bar->findChildren<QPushButton*>())
            EXPECT_EQ(each->focusPolicy(), Qt::NoFocus);
    }
    ASSERT_TRUE(XTools::waitUntil([] { return shownBar()->isVisible(); }));
    EXPECT_FALSE(QGuiApplication::focusWindow() == shownBar()->windowHandle());
    // Centred on the screen under the pointer, 60 points above the bottom of its free area.
    const std::optional<ScreenInfo> screen = Capture::screenUnderCursor();
    ASSERT_TRUE(screen);
    const QRect place = shownBar()->geometry();
    EXPECT_LE(std::abs(place.center().x() - screen->frame.center().x()), 1);
    EXPECT_EQ(place.bottom() + 1, screen->available.bottom() + 1 - 60);
}

// A long address is cut in the middle so the row keeps its width.
TEST_F(LinkBarWindow, LongAddressesAreShortenedInTheMiddle)
{
    const QUrl long_(u"https://example.com/"_s + QString(300, u'a') + u"/end"_s);
    LinkBar::show({long_});
    const QLabel* row = shownBar()->findChild<QLabel*>(u"LinkBarLink"_s);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->text().startsWith(u"https://example.com/"_s));
    EXPECT_TRUE(row->text().endsWith(u"/end"_s));
    EXPECT_TRUE(row->text().contains(u'…'));
    EXPECT_LE(row->width(), 340);
}

TEST_F(LinkBarWindow, ANewerBarReplacesTheOlderAndAnEmptyListOnlyCloses)
{
    LinkBar::show(urls(2));
    QPointer<QWidget> first = LinkBar::current();
    QTimer* firstTimer = first->findChild<QTimer*>();
    ASSERT_TRUE(firstTimer);
    EXPECT_EQ(firstTimer->interval(), 12000);

    QTest::qWait(300);
    const int firstLeft = firstTimer->remainingTime();
    LinkBar::show(urls(1));
    QPointer<QWidget> second = LinkBar::current();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    QTimer* secondTimer = second->findChild<QTimer*>();
    ASSERT_TRUE(secondTimer);
    const int secondLeft = secondTimer->remainingTime();
    EXPECT_GT(secondLeft, firstLeft + 200) << "a fresh 12 seconds";
    EXPECT_LE(secondLeft, 12000);
    ASSERT_TRUE(XTools::waitUntil([&] { return first.isNull(); })) << "the older bar is gone";

    LinkBar::show({});
    EXPECT_FALSE(LinkBar::current());
    EXPECT_TRUE(XTools::waitUntil([&] { return second.isNull(); }));
}

TEST_F(LinkBarWindow, ClosesByItselfAndByItsButtons)
{
    LinkBar::show(urls(1));
    QPointer<QWidget> bar = LinkBar::current();
    // The 12-second wait, shortened: the bar closes when its timer fires.
    bar->findChild<QTimer*>()->start(1);
    ASSERT_TRUE(XTools::waitUntil([&] { return bar.isNull(); }));
    EXPECT_FALSE(LinkBar::current());

    LinkBar::show(urls(1));
    bar = LinkBar::current();
    QTest::mouseClick(button("LinkBarClose"), Qt::LeftButton);
    EXPECT_FALSE(LinkBar::current());
    EXPECT_TRUE(XTools::waitUntil([&] { return bar.isNull(); }));

    UrlCatcher catcher;
    LinkBar::show(urls(2));
    QTest::mouseClick(button("LinkBarOpen", 1), Qt::LeftButton);
    EXPECT_EQ(catcher.urls, QList<QUrl> {QUrl(u"https://site2.ru/page"_s)});
    EXPECT_FALSE(LinkBar::current());

    // Whatever reaches the bar, only web pages are opened from it.
    LinkBar::show({QUrl(u"javascript:alert(1)"_s)});
    QTest::mouseClick(button("LinkBarOpen"), Qt::LeftButton);
    EXPECT_EQ(catcher.urls.size(), 1);
}
