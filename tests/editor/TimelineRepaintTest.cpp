// The thumbnail strip after a play: the playhead's small repaints leave the strip as a whole
// repaint draws it.
#include "editor/CutTimeline.h"
#include "editor/TimelineScroll.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TimelineRepaint, ThePlayheadLeavesNoLinesOnTheThumbnails)
{
    TimelineScroll scroll;
    auto* view = new CutTimeline;
    scroll.setWidget(view);
    scroll.resize(900, 202);
    // Two clips at 13.37 points a second: clip k starts at x = 14 + 40 k · 13.37, y 64; the
    // 16:9 pictures are 52 high and 92.44 wide, so their borders fall between pixels.
    view->clips = {{0, 0, 30, 0}, {0, 40, 70, 0}};
    view->spans = {{0, 80}};
    view->sources = {QStringLiteral("/x/a.mp4")};
    QList<QImage> strip;
    for (int i = 0; i < 24; ++i) {
        QImage thumb(160, 90, QImage::Format_RGB32);
        thumb.fill(QColor(20 + i * 3, 30, 60));
        strip.append(thumb);
    }
    view->thumbs = {strip};
    view->pps = 13.37;
    view->relayout();

    const auto whole = [&] {
        QImage image(scroll.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        scroll.render(&image);
        return image;
    };
    QImage played = whole();
    // A play: the line moves on a little at a time, and only where it was and where it goes is
    // drawn again, as the window system asks.
    for (int step = 0; step <= 600; ++step) {
        const QRect before = view->playheadLine()->geometry().united(view->playheadHead()->geometry());
        view->playhead = step * 0.1;
        view->placePlayhead();
        const QRect after = view->playheadLine()->geometry().united(view->playheadHead()->geometry());
        const QRegion dirty = QRegion(before.translated(view->pos())).united(after.translated(view->pos()));
        scroll.render(&played, dirty.boundingRect().topLeft(), dirty);
    }
    const QImage fresh = whole();
    const double tileWidth = 160.0 / 90 * 52;
    int borders = 0;
    for (const double clipStart : {0.0, 30.0}) {
        const double left = 14 + clipStart * 13.37;
        for (double x = left + tileWidth; x < left + 30 * 13.37 - 2; x += tileWidth) {
            ++borders;
            for (int column = int(std::floor(x)) - 1; column <= int(std::floor(x)) + 1; ++column)
                for (int y = 66; y < 64 + 52; ++y)
                    ASSERT_EQ(played.pixel(column, y), fresh.pixel(column, y)) << "at " << column << "," << y;
        }
    }
    EXPECT_EQ(borders, 8);
}

} // namespace
