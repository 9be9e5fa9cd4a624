// The wallpaper and screenshots pages: the rows that come and go with other preferences, the
// backdrop/transparent exclusion, the reset, and the padding slider.
#include "SettingsTestKit.h"

#include "app/prefs/PrefKeys.h"
#include "capture/Backdrop.h"

#include <QDir>

using namespace SettingsTestKit;

namespace {

// Finds a chip by its exact title. A miss is reported as a failure that does not stop the test,
// and nullptr is returned.
Chip* chip(QWidget* column, const QString& title)
{
    for (Chip* c : column->findChildren<Chip*>())
        if (c->title() == title)
            return c;
    ADD_FAILURE() << "no chip " << title.toStdString();
    return nullptr;
}

// The state of the page as the user sees it: whether the "С обоями" chip is on, and the text shown
// in the list of ready backdrops.
struct Look {
    bool wallpaperOn;
    QString backdrop;
};

} // namespace

// The preferences live in one shared store, so the four this page resets are removed both before
// and after each test.
class ShotsPageTest : public SettingsTest {
protected:
    void SetUp() override
    {
        // The base class registers the defaults first, so the keys removed next read as their
        // registered values.
        SettingsTest::SetUp();
        forget({PrefKey::winBackground, PrefKey::winPadding, PrefKey::winShadow, PrefKey::shotBackdrop});
    }
    void TearDown() override
    {
        forget({PrefKey::winBackground, PrefKey::winPadding, PrefKey::winShadow, PrefKey::shotBackdrop});
        SettingsTest::TearDown();
    }

    Look look()
    {
        // Views replaced by a rebuild are deleted later. Letting them go first keeps the searches
        // below from finding a chip of the old page.
        settle();
        Chip* withWallpaper = chip(column(), QStringLiteral("С обоями"));
        Chip* clear = chip(column(), QStringLiteral("Прозрачный"));
        // The two chips must be in opposite states, which is why returning one of them is enough.
        EXPECT_NE(withWallpaper->showsOn(), clear->showsOn());
        return {
            withWallpaper->showsOn(), controlIn<ClosurePopup>(column(), QStringLiteral("Готовые фоны"))->currentText()};
    }
};

TEST_F(ShotsPageTest, FreshInstallationShowsTheDefaults)
{
    showOn(SettingsPage::shots);
    // Nothing is stored for the four keys at this point, so what the page shows comes from the
    // registered defaults.
    const Look shown = look();
    EXPECT_FALSE(shown.wallpaperOn) << "«Прозрачный» is highlighted";
    EXPECT_EQ(shown.backdrop, QStringLiteral("Нет"));
    // The knob moves in steps of 0.12 and stands at the stop nearest 40, which stores 40.
    EXPECT_EQ(
        std::llround(controlIn<ClosureSlider>(column(), QStringLiteral("Отступ вокруг окна"))->doubleValue()), 40);
    EXPECT_EQ(
        controlIn<ClosurePopup>(column(), QStringLiteral("Таймер снимка"))->currentText(), QStringLiteral("5 секунд"));
    // The list must be "Нет" followed by the backdrops in the order of the menu, with nothing
    // added or left out.
    QStringList backdrops {QStringLiteral("Нет")};
    for (const auto& [name, index] : Backdrop::menu())
        backdrops << name;
    EXPECT_EQ(itemsOf(controlIn<ClosurePopup>(column(), QStringLiteral("Готовые фоны"))), backdrops);
    EXPECT_EQ(textsOf(column(), PrefUI::sectionTitleName),
        (QStringList {QStringLiteral("Снимки окон"), QStringLiteral("Выбор области")}));
}

TEST_F(ShotsPageTest, ABackdropAndATransparentBackgroundExcludeEachOther)
{
    // The third entry of the menu. The steps below expect it to be stored as 3, and "Нет" as 0.
    const QString backdrop = Backdrop::menu().at(2).first;
    // One user action and the state expected after it, both in the store and on the page. A
    // background of 0 goes with the wallpaper chip and 1 with the transparent one.
    struct Step {
        const char* what;
        // The fixture is passed in, and column() can be called through it because SettingsTest
        // declares it public.
        std::function<void(ShotsPageTest&)> act;
        long long background;
        long long backdropIndex;
        bool wallpaperOn;
        QString backdropShown;
    };
    // The steps share one page and each starts where the one before ended, so their order matters.
    // Background and backdrop go from 0 and 3 to 1 and 0, stay there for "Нет", return to 0 and 3,
    // and end at 1 and 0.
    const Step steps[] = {
        {"a backdrop turns the background on",
            [&](ShotsPageTest& t) {
                pick(controlIn<ClosurePopup>(t.column(), QStringLiteral("Готовые фоны")), backdrop);
            },
            0, 3, true, backdrop},
        {"«Прозрачный» drops the backdrop",
            [](ShotsPageTest& t) { click(chip(t.column(), QStringLiteral("Прозрачный"))); }, 1, 0, false,
            QStringLiteral("Нет")},
        {"«Нет» leaves the background as it was",
            [](ShotsPageTest& t) {
                pick(controlIn<ClosurePopup>(t.column(), QStringLiteral("Готовые фоны")), QStringLiteral("Нет"));
            },
            1, 0, false, QStringLiteral("Нет")},
        {"«С обоями» keeps the backdrop",
            [&](ShotsPageTest& t) {
                // This pick already sets the background to 0. The click that follows must leave
                // the backdrop at 3.
                pick(controlIn<ClosurePopup>(t.column(), QStringLiteral("Готовые фоны")), backdrop);
                click(chip(t.column(), QStringLiteral("С обоями")));
            },
            0, 3, true, backdrop},
        {"«Прозрачный» without a backdrop only re-tints",
            [](ShotsPageTest& t) {
                // The step before left the background at 0, and picking "Нет" does not change it,
                // so the 1 expected at the end comes from the click on the chip.
                pick(controlIn<ClosurePopup>(t.column(), QStringLiteral("Готовые фоны")), QStringLiteral("Нет"));
                click(chip(t.column(), QStringLiteral("Прозрачный")));
            },
            1, 0, false, QStringLiteral("Нет")},
    };
    showOn(SettingsPage::shots);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(*this);
        // The store is compared first and the page after it, so a failure shows which of the two
        // went wrong.
        EXPECT_EQ(prefs().intValue(QLatin1String(PrefKey::winBackground)), step.background);
        EXPECT_EQ(prefs().intValue(QLatin1String(PrefKey::shotBackdrop)), step.backdropIndex);
        const Look shown = look();
        EXPECT_EQ(shown.wallpaperOn, step.wallpaperOn);
        EXPECT_EQ(shown.backdrop, step.backdropShown);
    }

    // Without a backdrop "Прозрачный" does not rebuild the page: the chip clicked is still there.
    Chip* before = chip(column(), QStringLiteral("С обоями"));
    // Turns the wallpaper on first, so that the next click really changes something.
    click(before);
    click(chip(column(), QStringLiteral("Прозрачный")));
    settle();
    // Comparing pointers shows that the chip is the same object. A rebuilt page would have a new
    // one with the same title.
    EXPECT_EQ(chip(column(), QStringLiteral("С обоями")), before);
}

TEST_F(ShotsPageTest, ResetBringsBackTheFourDefaults)
{
    // Each value differs from what the page shows by default, for example a padding of 90 against
    // 40. The border preference is not part of the reset and serves as the control.
    prefs().set(QLatin1String(PrefKey::winBackground), 0);
    prefs().set(QLatin1String(PrefKey::winPadding), 90);
    prefs().set(QLatin1String(PrefKey::winShadow), true);
    prefs().set(QLatin1String(PrefKey::shotBackdrop), 5);
    prefs().set(QLatin1String(PrefKey::shotBorder), true);
    showOn(SettingsPage::shots);
    // Confirms that the stored values reached the page before the reset is pressed.
    EXPECT_TRUE(look().wallpaperOn);

    // The reset removes the four keys and does not write the defaults into them, which the loop
    // below checks.
    click(controlIn<ClosureButton>(column(), QStringLiteral("Настройки снимков окон")));
    settle();
    for (const char* key : {PrefKey::winBackground, PrefKey::winPadding, PrefKey::winShadow, PrefKey::shotBackdrop})
        EXPECT_FALSE(prefs().contains(QLatin1String(key))) << key;
    EXPECT_TRUE(prefs().boolValue(QLatin1String(PrefKey::shotBorder))) << "other keys stay";
    const Look shown = look();
    EXPECT_FALSE(shown.wallpaperOn);
    EXPECT_EQ(shown.backdrop, QStringLiteral("Нет"));
    // The knob moves in steps of 0.12 and stands at the stop nearest 40, which stores 40.
    EXPECT_EQ(
        std::llround(controlIn<ClosureSlider>(column(), QStringLiteral("Отступ вокруг окна"))->doubleValue()), 40);
    EXPECT_FALSE(controlIn<PrefSwitch>(column(), QStringLiteral("Тень окна"))->isOn());
    // The border key is not among the four the fixture forgets, so the test removes it itself.
    prefs().remove(QLatin1String(PrefKey::shotBorder));
}

TEST_F(ShotsPageTest, PaddingIsStoredRoundedAndStaysWithinItsRange)
{
    showOn(SettingsPage::shots);
    auto* slider = controlIn<ClosureSlider>(column(), QStringLiteral("Отступ вокруг окна"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->tickCount(), 0);
    // The range is 0 to 120, so position 313 means 37.56 and is stored as 38, while 312 means
    // 37.44 and is stored as 37. Positions 0 and 1000 give the two ends.
    struct Case {
        int position; // of the knob, in thousandths of the range
        long long stored;
    };
    // 312 and 313 thousandths of 120 lie either side of 37.5.
    for (const Case& c : {Case {313, 38}, Case {312, 37}, Case {0, 0}, Case {1000, 120}}) {
        // Pressing, moving and releasing imitates a drag of the knob, and the stored value is read
        // after the release.
        slider->setSliderDown(true);
        slider->setSliderPosition(c.position);
        slider->setSliderDown(false);
        EXPECT_EQ(prefs().intValue(QLatin1String(PrefKey::winPadding)), c.stored) << c.position;
    }
    QTest::keyClick(slider, Qt::Key_End);
    // The knob already stands at the end, so one more step must leave the stored value at 120.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(prefs().intValue(QLatin1String(PrefKey::winPadding)), 120);
}

TEST_F(SettingsTest, WallpaperPictureRowFollowsTheModeAndShowsTheChosenPath)
{
    // The plain fixture does not know these two keys, so the test forgets them at its start and
    // again at its end.
    forget({PrefKey::wallMode, PrefKey::wallPath});
    const QString picture = QDir::homePath() + QStringLiteral("/Картинки/фон.png");
    int asked = 0;
    std::optional<QUrl> answer;
    // Takes the place of the file dialog. It reads `answer` at each call: empty stands for a
    // cancel, and a value set later is what the next click receives.
    window->chooseImage = [&] {
        ++asked;
        return answer;
    };
    showOn(SettingsPage::wallpaper);
    EXPECT_EQ(rowTitled(column(), QStringLiteral("Картинка")), nullptr);
    EXPECT_EQ(textsOf(column(), PrefUI::noteName),
        QStringList {
            QStringLiteral("Берётся в момент снимка, поэтому при смене рабочих столов обновлять ничего не нужно.")});

    // Choosing a mode adds or removes the picture row, so the page is settled and its rows are
    // looked up afresh after each pick.
    pick(controlIn<ClosurePopup>(column(), QStringLiteral("Фон за снимками окон")), QStringLiteral("Своя картинка"));
    settle();
    ASSERT_NE(rowTitled(column(), QStringLiteral("Картинка")), nullptr);
    EXPECT_TRUE(textsOf(column(), PrefUI::noteName).contains(QStringLiteral("Не выбрана")));

    click(controlIn<ClosureButton>(column(), QStringLiteral("Картинка")));
    // Shows that the dialog was really asked. Without this, a button that did nothing would also
    // store nothing.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(prefs().contains(QLatin1String(PrefKey::wallPath))) << "a cancel stores nothing";

    answer = QUrl::fromLocalFile(picture);
    click(controlIn<ClosureButton>(column(), QStringLiteral("Картинка")));
    settle();
    // The dialog answers with a file URL, but what is stored is the plain path.
    EXPECT_EQ(prefs().string(QLatin1String(PrefKey::wallPath)), picture);
    EXPECT_TRUE(textsOf(column(), PrefUI::noteName).contains(QStringLiteral("~/Картинки/фон.png")));

    // Going back to the desktop wallpaper hides the row but keeps the path for the next time the
    // mode is chosen.
    pick(controlIn<ClosurePopup>(column(), QStringLiteral("Фон за снимками окон")),
        QStringLiteral("Обои рабочего стола"));
    settle();
    EXPECT_EQ(rowTitled(column(), QStringLiteral("Картинка")), nullptr);
    EXPECT_EQ(prefs().string(QLatin1String(PrefKey::wallPath)), picture) << "the path is kept";
    forget({PrefKey::wallMode, PrefKey::wallPath});
}
