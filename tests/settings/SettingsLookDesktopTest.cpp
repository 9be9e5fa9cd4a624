// Every page the window builds, drawn: the pictures are kept for a person to look at when
// QUOBIX_TEST_PICTURES names a folder.
#include "SettingsTestKit.h"

#include <QScrollBar>

using namespace SettingsTestKit;

// One window walks through the pages in turn. The picture's size is checked on each page, even
// when no folder is named and nothing is saved.
TEST_F(SettingsTest, EveryPageIsDrawnWithItsHeadlineAndSelectedSideItem)
{
    const QString folder = qEnvironmentVariable("QUOBIX_TEST_PICTURES");
    for (SettingsPage page : SettingsPages::all()) {
        SCOPED_TRACE(SettingsPages::title(page).toStdString());
        showOn(page);
        EXPECT_EQ(window->headline()->text(), SettingsPages::title(page));
        for (SettingsPage other : SettingsPages::all())
            EXPECT_EQ(window->sideItemOf(other)->isSelected(), other == page);
        const QImage picture = window->window()->grab().toImage();
        EXPECT_EQ(picture.size(), QSize(800, 660));
        // Saving is all that remains in the round, so without a folder the page is done here.
        if (folder.isEmpty())
            continue;
        picture.save(QStringLiteral("%1/page-%2.png").arg(folder).arg(int(page)));
        QScrollBar* bar = window->scrollArea()->verticalScrollBar();
        // A maximum of 0 means the page fits the view. A longer page gets a second picture,
        // scrolled to its end.
        if (bar->maximum() > 0) {
            bar->setValue(bar->maximum());
            window->window()->grab().toImage().save(QStringLiteral("%1/page-%2-end.png").arg(folder).arg(int(page)));
        }
    }
}
