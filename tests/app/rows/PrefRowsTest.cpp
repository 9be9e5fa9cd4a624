// The preference-row kit: rows bound to preferences write at the moment of a change and show
// the stored value when built; layout and tones of rows and sections; the callback widgets.
#include "app/controls/ControlTestKit.h"
#include "app/controls/ToneLabel.h"
#include "app/look/Brand.h"
#include "app/look/LabelColor.h"
#include "app/prefs/PrefStore.h"
#include "app/rows/CardView.h"
#include "app/rows/ClosureButton.h"
#include "app/rows/ClosureField.h"
#include "app/rows/ClosurePopup.h"
#include "app/rows/ClosureSlider.h"
#include "app/rows/Hairline.h"
#include "app/rows/HelpButton.h"
#include "app/rows/PrefSwitch.h"
#include "app/rows/PrefUI.h"
#include "app/rows/SoonBadge.h"
#include "support/PrivateDisplay.h"
#include "support/QtPrinters.h"
#include "support/XTools.h"

#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace ControlTestKit;

namespace {

// Builds preference rows and their controls, drives them with simulated clicks and keys, and reads
// the store back to see what was written and when. A row reads its preference while it is built,
// so the tests store a value first, then build, then act. Fresh keys keep the cases apart in the
// shared store, and the finished rows have no parent, so the tests own them. Tests of colour fix
// the look beforehand, and the popover test needs a display of its own.
PrefStore& prefs()
{
    return PrefStore::shared();
}

// A fresh key for every use, so tests never see each other's values.
QString freshKey()
{
    // Counts on for the whole process, giving test.rows1, test.rows2 and so on, so a test repeated
    // in the same run gets new keys too.
    static int next = 0;
    return QStringLiteral("test.rows%1").arg(++next);
}

// Searches the whole tree under the row and gives the first control of the type. ASSERT cannot be
// used in a function that returns a value, so a miss is only recorded here and null still goes
// back to the caller.
template <class T>
T* controlOf(QWidget* row)
{
    T* control = row->findChild<T*>();
    EXPECT_NE(control, nullptr);
    return control;
}

// Gives null when no label has that object name, so callers that cannot be sure assert first.
ToneLabel* labelOf(QWidget* row, const char* name)
{
    return row->findChild<ToneLabel*>(QLatin1String(name));
}

// The slider's own initStyleOption() is protected, so the option is filled by hand. The style
// works the handle's place out from the range, the position and the widget's size, so the slider
// must have its final width before this is called.
QRect handleRect(QSlider& slider)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    // Position and value are separate: while the knob is dragged the position can run ahead of the
    // value.
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    option.upsideDown = slider.invertedAppearance();
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
}

} // namespace

TEST(PrefUI, ToggleWritesOnClickThenCallsChangeAndShowsTheStoredValueOnlyWhenBuilt)
{
    const QString key = freshKey();
    prefs().set(key, false);
    std::vector<bool> seenInChange;
    // The callback reads the store and not the switch, so it would record the old value if change
    // ran before the write.
    std::unique_ptr<QWidget> row(PrefUI::toggle(QStringLiteral("Звук снимка"), std::nullopt, std::nullopt, key,
        [&] { seenInChange.push_back(prefs().boolValue(key)); }));
    auto* toggle = controlOf<PrefSwitch>(row.get());
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(toggle->size(), QSize(36, 21));
    EXPECT_EQ(toggle->accessibleName(), "Звук снимка");

    // (18, 10) is the middle of the 36 by 21 switch, so the click lands on it in either state.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(18, 10));
    EXPECT_TRUE(toggle->isOn());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(18, 10));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(18, 10));
    // Three clicks starting from false.
    EXPECT_EQ(seenInChange, (std::vector<bool> {true, false, true})) << "written before change runs";

    // A change made elsewhere shows when the row is built again.
    prefs().set(key, false);
    // The row does not follow the store once it is built: the switch still shows the true of the
    // last click.
    EXPECT_TRUE(toggle->isOn());
    std::unique_ptr<QWidget> rebuilt(PrefUI::toggle(QStringLiteral("Звук снимка"), std::nullopt, std::nullopt, key));
    EXPECT_FALSE(controlOf<PrefSwitch>(rebuilt.get())->isOn());
}

TEST(PrefSwitch, KnobAndTrackFollowTheState)
{
    PinnedLook look;
    PrefSwitch toggle(false, {});
    // Draws the switch again on each call, so the same helper serves before and after the click.
    const auto colourAt = [&](QPoint p) { return picture(toggle).pixelColor(p); };
    // Off: the knob 2 from the left, the track the tertiary grey.
    EXPECT_EQ(toggle.knobRect(), QRectF(2, 2, 17, 17));
    EXPECT_TRUE(near(colourAt(QPoint(10, 10)), Qt::white, 3));
    EXPECT_TRUE(near(colourAt(QPoint(28, 10)), LabelColor::tertiary(lightPalette()), 3));
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(18, 10));
    EXPECT_EQ(toggle.knobRect(), QRectF(17, 2, 17, 17));
    EXPECT_TRUE(near(colourAt(QPoint(25, 10)), Qt::white, 3));
    EXPECT_TRUE(near(colourAt(QPoint(8, 10)), Brand::coral(), 3));
}

TEST(PrefUI, PopupSelectsByNumberAndWritesOnlyWhenPicked)
{
    // The numbers differ from the positions in the list, so storing an index in place of its
    // number would show.
    const std::vector<std::pair<QString, int>> items {{"PNG", 0}, {"JPEG", 5}, {"HEIC", 10}};
    struct Case {
        const char* name;
        std::optional<long long> stored;
        int shown;
    };
    for (const Case& c : {Case {"stored 5", 5, 1}, Case {"stored 10", 10, 2},
             Case {"a number of no item: the first, nothing written", 7, 0},
             Case {"absent: reads 0", std::nullopt, 0}}) {
        SCOPED_TRACE(c.name);
        const QString key = freshKey();
        if (c.stored)
            prefs().set(key, *c.stored);
        int changes = 0;
        std::unique_ptr<QWidget> row(
            PrefUI::popup(QStringLiteral("Формат"), std::nullopt, std::nullopt, key, items, [&] { ++changes; }));
        auto* popup = controlOf<ClosurePopup>(row.get());
        EXPECT_EQ(popup->currentIndex(), c.shown);
        EXPECT_EQ(prefs().contains(key), c.stored.has_value());
        // A stored 7 matches no item: the popup shows the first one, yet the 7 stays in the store
        // until the user picks something.
        EXPECT_EQ(prefs().intValue(key), c.stored.value_or(0));
        EXPECT_EQ(changes, 0);

        // The user picks a neighbouring item.
        const bool last = c.shown + 1 == static_cast<int>(items.size());
        // From the last item Down leads nowhere, so Up is used: 10 at index 2 goes to index 1 and
        // writes 5. From index 0 Down also writes 5, replacing the 7 in that case.
        QTest::keyClick(popup, last ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(prefs().intValue(key), items[c.shown + (last ? -1 : 1)].second);
        EXPECT_EQ(changes, 1);
    }
}

TEST(PrefUI, StringPopupSelectsTheFirstMatchOrTheFirstItemWithoutWriting)
{
    // Two items share "eng", so the search must stop at the first, index 1, and not run on to
    // index 3.
    const std::vector<std::pair<QString, QString>> items {
        {"Русский", "rus"}, {"Английский", "eng"}, {"Оба", "rus+eng"}, {"Снова английский", "eng"}};
    struct Case {
        const char* name;
        std::optional<QString> stored;
        int shown;
    };
    for (const Case& c :
        {Case {"a match", QStringLiteral("rus+eng"), 2}, Case {"the first of two matches", QStringLiteral("eng"), 1},
            Case {"no match", QStringLiteral("deu"), 0}, Case {"absent compares as empty", std::nullopt, 0}}) {
        SCOPED_TRACE(c.name);
        const QString key = freshKey();
        if (c.stored)
            prefs().set(key, *c.stored);
        int changes = 0;
        std::unique_ptr<QWidget> row(
            PrefUI::stringPopup(QStringLiteral("Язык"), std::nullopt, key, items, [&] { ++changes; }));
        auto* popup = controlOf<ClosurePopup>(row.get());
        EXPECT_EQ(popup->currentIndex(), c.shown);
        EXPECT_EQ(prefs().contains(key), c.stored.has_value()) << "building writes nothing";
        // The nullopt given above leaves the row without a help button.
        EXPECT_EQ(row->findChild<HelpButton*>(), nullptr);

        // Down has somewhere to go in each case, as the highest item shown is index 2 of four.
        QTest::keyClick(popup, Qt::Key_Down);
        EXPECT_EQ(prefs().string(key), items[c.shown + 1].second);
        EXPECT_EQ(changes, 1);
    }
}

TEST(PrefUI, SliderStoresOnlyTickValuesRoundedAwayFromZero)
{
    struct Case {
        const char* name;
        double min, max;
        int ticks;
        long long stored;
        long long shownAt; // the stored value as the slider shows it
        std::vector<Qt::Key> keys;
        std::vector<long long> written;
    };
    // Ticks are (max - min) / (ticks - 1) apart. 15 to 25 with 3 ticks gives 15, 20 and 25, so 17
    // shows as 15 and Right goes to 20. 0 to 1 with 3 ticks has one at 0.5, stored as 1, and its
    // mirror at -0.5 is stored as -1. Without ticks, Right moves too little to change the rounded
    // 5, and PageDown brings it to 4.
    const Case cases[] = {
        {"0…4, 5 ticks", 0, 4, 5, 3, 3, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Home, Qt::Key_PageUp},
            {4, 4, 3, 0, 1}},
        {"15…25, 3 ticks; 17 shows on the nearest tick", 15, 25, 3, 17, 15,
            {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Home}, {20, 25, 20, 15}},
        {"halves go up from zero", 0, 1, 3, 0, 0, {Qt::Key_Right}, {1}},
        {"and down below zero", -1, 0, 3, 0, 0, {Qt::Key_Left}, {-1}},
        {"without ticks the knob moves in hundredths", 0, 10, 0, 5, 5, {Qt::Key_Right, Qt::Key_PageDown}, {5, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = freshKey();
        prefs().set(key, c.stored);
        std::unique_ptr<QWidget> row(
            PrefUI::slider(QStringLiteral("Масштаб"), std::nullopt, key, c.min, c.max, c.ticks));
        auto* slider = controlOf<ClosureSlider>(row.get());
        EXPECT_EQ(slider->width(), 170);
        // Snapping changes the display only: in the second case the slider stands at 15 while the
        // store keeps 17.
        EXPECT_DOUBLE_EQ(slider->doubleValue(), static_cast<double>(c.shownAt));
        EXPECT_EQ(prefs().intValue(key), c.stored) << "building writes nothing";
        std::vector<long long> written;
        for (Qt::Key k : c.keys) {
            // Each key press is a finished change, so the store is read after every one, also at
            // an end where nothing moves: Right at 4 leaves 4.
            QTest::keyClick(slider, k);
            written.push_back(prefs().intValue(key));
        }
        EXPECT_EQ(written, c.written);
    }
}

TEST(PrefUI, SliderWritesWhenTheKnobIsLetGo)
{
    const QString key = freshKey();
    prefs().set(key, 0);
    std::unique_ptr<QWidget> row(PrefUI::slider(QStringLiteral("Кадров в секунду"), std::nullopt, key, 0, 4, 5));
    auto* slider = controlOf<ClosureSlider>(row.get());
    // The row is not shown, so no layout has sized the slider; the handle's place depends on its
    // width.
    slider->resize(170, slider->sizeHint().height());
    // The press has to hit the knob itself: beside it, a slider would step or jump and no drag
    // would begin.
    const QPoint grip = handleRect(*slider).center();
    std::set<long long> seen;
    QTest::mousePress(slider, Qt::LeftButton, {}, grip);
    // Moves in steps of 15 and collects the stored values in a set, so a single write on the way
    // would add a second entry.
    for (int x = grip.x(); x <= 165; x += 15) {
        QTest::mouseMove(slider, QPoint(x, grip.y()));
        seen.insert(prefs().intValue(key));
    }
    EXPECT_EQ(seen, std::set<long long> {0}) << "nothing is written while dragging";
    // The knob already stands at the last of the positions 0 to 4 while the store still holds 0;
    // letting go is what writes the 4.
    EXPECT_EQ(slider->sliderPosition(), 4);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(165, grip.y()));
    EXPECT_EQ(prefs().intValue(key), 4);
}

TEST(PrefUI, RowLayoutAndDimTones)
{
    PinnedLook look;
    // Handed over to the row and not deleted here; the pointer is kept to measure the control
    // afterwards.
    auto* control = new PrefSwitch(true, {});
    std::unique_ptr<QWidget> row(PrefUI::row(QStringLiteral("Показывать значок в строке меню"),
        QStringLiteral("Без значка Quobix открывается из списка программ"), std::nullopt, false, control));
    row->resize(600, row->sizeHint().height());
    showUnreachable(*row);
    ToneLabel* title = labelOf(row.get(), PrefUI::titleName);
    ToneLabel* note = labelOf(row.get(), PrefUI::noteName);
    // Both labels are found by name, and the checks below use them without looking again.
    ASSERT_TRUE(title && note);
    EXPECT_EQ(title->font().pixelSize(), 13);
    EXPECT_EQ(note->font().pixelSize(), 11);
    EXPECT_GE(row->height(), 44);
    EXPECT_EQ(title->geometry().left(), 14);
    EXPECT_EQ(note->geometry().left(), 14);
    // QRect::bottom() is the last row inside the rectangle, hence the -1: a title ending in row 14
    // and a note starting in row 17 leave rows 15 and 16, a gap of 2.
    EXPECT_EQ(note->geometry().top() - title->geometry().bottom() - 1, 2);
    // right() is the last column inside: in a row 600 wide, an inset of 14 puts it at 585.
    EXPECT_EQ(control->geometry().right(), row->width() - 14 - 1);
    EXPECT_NEAR(control->geometry().center().y(), row->height() / 2.0, 1);
    EXPECT_LE(title->width(), 330);
    EXPECT_EQ(title->textColour(), LabelColor::primary(lightPalette()));
    EXPECT_EQ(note->textColour(), LabelColor::secondary(lightPalette()));

    // A short row keeps its minimum height; a long title wraps at 330 and grows the row.
    std::unique_ptr<QWidget> shortRow(PrefUI::row(QStringLiteral("Звук")));
    shortRow->resize(600, shortRow->sizeHint().height());
    EXPECT_EQ(shortRow->height(), 44);
    std::unique_ptr<QWidget> longRow(
        PrefUI::row(QString(QStringLiteral("Очень длинное название настройки ")).repeated(6)));
    // The height of wrapped text depends on the width, so it is asked for at 600 and not taken
    // from the size hint.
    longRow->resize(600, longRow->heightForWidth(600));
    showUnreachable(*longRow);
    EXPECT_LE(labelOf(longRow.get(), PrefUI::titleName)->width(), 330);
    // Clearly above the minimum of 44, so the title must have wrapped.
    EXPECT_GT(longRow->height(), 60);

    // Dimmed: the fainter tones, the control untouched.
    auto* dimControl = new PrefSwitch(true, {});
    std::unique_ptr<QWidget> dimRow(
        PrefUI::row(QStringLiteral("Микрофон"), QStringLiteral("Нет устройства"), std::nullopt, true, dimControl));
    EXPECT_EQ(labelOf(dimRow.get(), PrefUI::titleName)->textColour(), LabelColor::tertiary(lightPalette()));
    EXPECT_EQ(labelOf(dimRow.get(), PrefUI::noteName)->textColour(), LabelColor::quaternary(lightPalette()));
    EXPECT_TRUE(dimControl->isEnabled());
    // The first row's switch serves as the measure: dimming fades the texts without changing the
    // control's palette.
    EXPECT_EQ(dimControl->palette(), control->palette());

    // The tones follow a switch to dark mode.
    QApplication::setPalette(darkPalette());
    // Lets events posted by the palette change arrive before the tones are read. The dimmed row is
    // checked earlier, as its tones are compared with the light palette.
    QCoreApplication::processEvents();
    EXPECT_EQ(title->textColour(), LabelColor::primary(darkPalette()));
    EXPECT_EQ(note->textColour(), LabelColor::secondary(darkPalette()));
}

TEST(PrefUI, SectionPutsHairlinesBetweenRowsInACard)
{
    const QList<QWidget*> rows {
        PrefUI::row(QStringLiteral("Один")), PrefUI::row(QStringLiteral("Два")), PrefUI::row(QStringLiteral("Три"))};
    std::unique_ptr<QWidget> titled(PrefUI::section(QStringLiteral("Снимки"), rows));
    auto* card = titled->findChild<CardView*>();
    ASSERT_NE(card, nullptr);
    const QList<Hairline*> lines = card->findChildren<Hairline*>();
    EXPECT_EQ(lines.size(), 2);
    auto* stack = card->layout();
    // Three rows and the two lines between them. Lines sit at the odd places 1 and 3, so there is
    // none above the first row or below the last.
    ASSERT_EQ(stack->count(), 5);
    for (int i = 0; i < stack->count(); ++i)
        EXPECT_EQ(qobject_cast<Hairline*>(stack->itemAt(i)->widget()) != nullptr, i % 2 == 1) << i;
    titled->resize(500, titled->sizeHint().height());
    showUnreachable(*titled);
    ToneLabel* heading = labelOf(titled.get(), PrefUI::sectionTitleName);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->font().pixelSize(), 12);
    // The gap from the heading to the card, counted as for title and note above.
    EXPECT_EQ(card->geometry().top() - heading->geometry().bottom() - 1, 6);
    EXPECT_EQ(card->width(), titled->width());
    for (QWidget* row : rows)
        EXPECT_EQ(row->width(), card->width());
    EXPECT_EQ(lines.front()->height(), 1);

    // A single row has no neighbour and gets no line.
    std::unique_ptr<QWidget> bare(PrefUI::section(std::nullopt, {PrefUI::row(QStringLiteral("Один"))}));
    EXPECT_NE(qobject_cast<CardView*>(bare.get()), nullptr) << "without a title the card itself";
    EXPECT_TRUE(bare->findChildren<Hairline*>().isEmpty());
}

TEST(PrefUI, SoonBadge)
{
    PinnedLook look;
    std::unique_ptr<QWidget> badge(PrefUI::soonBadge());
    auto* soon = qobject_cast<SoonBadge*>(badge.get());
    ASSERT_NE(soon, nullptr);
    EXPECT_EQ(soon->label->text(), "Скоро");
    EXPECT_EQ(soon->label->font().pixelSize(), 11);
    badge->resize(badge->sizeHint());
    EXPECT_EQ(badge->height(), 18);
    // 16 is the room on both sides of the text together.
    EXPECT_EQ(badge->width(), soon->label->sizeHint().width() + 16);
}

TEST(ClosureWidgets, CallbacksRunOnUserInputOnly)
{
    int popupChanges = 0;
    ClosurePopup popup;
    popup.addItems({QStringLiteral("Один"), QStringLiteral("Два")});
    popup.onChange = [&] { ++popupChanges; };
    // Setting the index from code changes the popup without calling onChange; the key press that
    // follows goes from the second item back to the first and calls it once.
    popup.setCurrentIndex(1);
    EXPECT_EQ(popupChanges, 0);
    QTest::keyClick(&popup, Qt::Key_Up);
    EXPECT_EQ(popupChanges, 1);

    int sliderChanges = 0;
    ClosureSlider slider;
    // Limits and ticks come before the value, because they decide where it snaps: 0 to 10 with 11
    // ticks are 1 apart, so 7.4 becomes 7 and Right leads to 8.
    slider.setLimits(0, 10);
    slider.setTickCount(11);
    slider.onChange = [&] { ++sliderChanges; };
    slider.setDoubleValue(7.4);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 7);
    EXPECT_EQ(sliderChanges, 0);
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(sliderChanges, 1);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 8);

    int fieldChanges = 0;
    ClosureField field;
    field.onChange = [&] { ++fieldChanges; };
    field.setText(QStringLiteral("Снимок {дата}"));
    EXPECT_EQ(fieldChanges, 0);
    // Return is what hands in a field's text; setText() before it stays silent.
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(fieldChanges, 1);

    int presses = 0;
    ClosureButton plain(QStringLiteral("Открыть"), false, [&] { ++presses; });
    ClosureButton coral(QStringLiteral("Войти"), true, [&] { ++presses; });
    // One button is clicked and the other pressed with Space; both count into the same number, so
    // 2 means that each ran its callback once.
    QTest::mouseClick(&plain, Qt::LeftButton);
    QTest::keyClick(&coral, Qt::Key_Space);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(coral.palette().color(QPalette::Button), Brand::coral());
    EXPECT_EQ(coral.palette().color(QPalette::ButtonText), QColor(Qt::white));
    EXPECT_NE(plain.palette().color(QPalette::Button), Brand::coral());
}

TEST(HelpButton, PopoverOpensAboveTheButtonWithTheText)
{
    // The popover grabs the pointer and keyboard: not on the shared desktop.
    if (ranOnPrivateDisplay())
        return;
    const QString help = QStringLiteral("Снимок сохраняется в папку «Снимки», а ссылка копируется в буфер обмена.");
    QWidget window;
    window.resize(500, 300);
    // No note but a help text, which is what gives the row its help button.
    auto* row = PrefUI::row(QStringLiteral("Загружать снимки"), std::nullopt, help, false, new PrefSwitch(false, {}));
    row->setParent(&window);
    row->setGeometry(0, 200, 500, 60);
    // With the window at y 300 and the row at 200 inside it, there is room on the screen for the
    // popover to open above the button.
    window.move(100, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* button = row->findChild<HelpButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), "Что это");
    ToneLabel* title = labelOf(row, PrefUI::titleName);
    EXPECT_EQ(button->geometry().left() - title->geometry().right() - 1, 5) << "5 after the title";

    QTest::mouseClick(button, Qt::LeftButton);
    // Null while no popover is open, so the test asks for it after the click.
    QWidget* popover = button->popover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    auto* text = popover->findChild<QLabel*>(QStringLiteral("HelpText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), help);
    EXPECT_EQ(text->width(), 280);
    // The text's 280 and 14 on either side make 308.
    EXPECT_EQ(popover->width(), 280 + 2 * 14);
    // The popover is a window with its place given on the screen, so the button's corner has to be
    // turned into screen coordinates before the two are compared.
    const QRect buttonOnScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_LE(popover->geometry().bottom(), buttonOnScreen.top());
    EXPECT_NEAR(popover->geometry().center().x(), buttonOnScreen.center().x(), 1);

    // A click elsewhere closes it.
    QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(-20, -20));
    // The popover may be gone only after another turn of the event loop, so the test waits for
    // popover() to be null again.
    EXPECT_TRUE(XTools::waitUntil([&] { return button->popover() == nullptr; }));
}
