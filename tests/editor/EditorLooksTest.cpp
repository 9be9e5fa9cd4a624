// Small parts of the editor's look: the dimmed tool, the zoom slider's fill, the status line
// and the sound chooser's types.
#include "app/look/Brand.h"
#include "editor/EditorTool.h"
#include "editor/StatusLine.h"
#include "editor/VideoEditor.h"

#include <QImage>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// How far the strongest ink of `area` lies from the colour at `background` (the sum of the
// channel differences).
int strongestInk(const QImage& image, const QRect& area, QPoint background)
{
    const QColor ground = image.pixelColor(background);
    int best = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            best = std::max(best,
                std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                    + std::abs(c.blue() - ground.blue()));
        }
    return best;
}

TEST(EditorLooks, AnInactiveToolIsDimmedTitleIncluded)
{
    EditorTool tool(QStringLiteral("scissors"), QStringLiteral("Разрезать"), QStringLiteral("tip"));
    tool.resize(tool.sizeHint());
    const QRect title(tool.width() / 2, 0, tool.width() / 2 - 4, tool.height());
    const QPoint ground(tool.width() - 3, tool.height() / 2);
    tool.setActive(true);
    const int lit = strongestInk(tool.grab().toImage(), title, ground);
    tool.setActive(false);
    const int dim = strongestInk(tool.grab().toImage(), title, ground);
    EXPECT_GT(lit, 300) << "the title is drawn";
    EXPECT_LT(dim, lit * 6 / 10) << "the title fades with the tool";
}

TEST(EditorLooks, TheZoomSliderFillsItsTrackWithCoral)
{
    VideoEditor editor;
    QSlider* slider = editor.zoomSlider();
    slider->resize(110, slider->sizeHint().height());
    slider->setValue(5);
    const QImage image = slider->grab().toImage();
    const QColor coral = Brand::coral();
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() / 2 && !found; ++x) {
            const QColor c = image.pixelColor(x, y);
            found = std::abs(c.red() - coral.red()) < 30 && std::abs(c.green() - coral.green()) < 30
                && std::abs(c.blue() - coral.blue()) < 30;
        }
    EXPECT_TRUE(found) << "coral left of the knob";
}

TEST(EditorLooks, TheStatusLineWrapsOnceThenCutsInTheMiddle)
{
    StatusLine line;
    line.resize(600, 40);
    line.setText(QStringLiteral("Сохранено: clip (монтаж).mp4"));
    EXPECT_EQ(line.shownLines(), QStringList {"Сохранено: clip (монтаж).mp4"});

    const QString folder = QStringLiteral("«/home/user/.local/share/Quobix/speech/ru-RU»");
    const QString model = QStringLiteral("Распознавание русской речи недоступно: нет русской модели PocketSphinx — "
                                         "положите её в папку ")
        + folder;
    line.setText(model);
    const QStringList two = line.shownLines();
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two.join(' '), model) << "shown whole";
    EXPECT_TRUE(two.last().endsWith(folder));
    EXPECT_EQ(line.toolTip(), model);

    const QString endless = model + QStringLiteral(" и ещё ") + QString(40, u'x') + QStringLiteral(" конец");
    line.setText(endless);
    const QStringList cut = line.shownLines();
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut.last().contains(QChar(0x2026))) << "cut in the middle";
    EXPECT_TRUE(cut.last().endsWith(QStringLiteral("конец")));
}

TEST(EditorLooks, TheSoundChooserTakesEverySoundAndMovieTypeTheSystemKnows)
{
    const QString sounds = VideoEditor::chooserFilter(false);
    EXPECT_TRUE(sounds.startsWith("Звук и видео ("));
    for (const char* glob :
        {"*.mp3", "*.wav", "*.m4a", "*.opus", "*.aiff", "*.wma", "*.amr", "*.mkv", "*.avi", "*.3gp", "*.mov", "*.webm"})
        EXPECT_TRUE(sounds.contains(QLatin1String(glob) + QLatin1Char(' '))
            || sounds.contains(QLatin1String(glob) + QLatin1Char(')')))
            << glob;
    EXPECT_FALSE(sounds.contains("*.png"));
    EXPECT_TRUE(VideoEditor::chooserFilter(true).contains("*.png"));
}

} // namespace
