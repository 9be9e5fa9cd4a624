// The shortcuts page: the five groups, the search over titles, and what leaving the page
// does to a field that records.
#include "SettingsTestKit.h"

#include "app/hotkeys/HotAction.h"
#include "app/hotkeys/ShortcutField.h"
#include "settings/SearchField.h"

using namespace SettingsTestKit;

namespace {

// Section title → the actions' titles under it, as the page shows them now.
QStringList listing(QWidget* column)
{
    // Section titles get the prefix "# ", so one flat list tells them from the action titles and
    // still keeps the page order.
    QStringList lines;
    for (QLabel* label : column->findChildren<QLabel*>()) {
        // isHidden() sees only a label hidden itself. isVisibleTo() also catches a label whose row
        // or group is hidden, which the search may do.
        if (label->isHidden() || !label->isVisibleTo(column))
            continue;
        if (label->objectName() == QLatin1String(PrefUI::sectionTitleName))
            lines << QStringLiteral("# ") + label->text();
        else if (label->objectName() == QLatin1String(PrefUI::titleName))
            lines << label->text();
    }
    return lines;
}

} // namespace

TEST_F(SettingsTest, ShortcutGroupsAndSearch)
{
    showOn(SettingsPage::shortcuts);
    QStringList groups;
    for (const QString& line : listing(column()))
        if (line.startsWith(QLatin1String("# ")))
            groups << line.mid(2);
    EXPECT_EQ(groups, (QStringList {"Общие", "Снимки", "Снять область и сразу", "Запись экрана", "Запись голоса"}));
    EXPECT_EQ(column()->findChildren<ShortcutField*>().size(), 22);

    struct Case {
        const char* typed;
        QStringList shown;
    };
    // Upper and lower case must find the same rows, and a group without a match loses its title
    // too, so a search that finds nothing leaves an empty list.
    for (const Case& c : {Case {"окно", {"# Снимки", "Снять окно", "# Запись экрана", "Записать окно / остановить"}},
             Case {"ОКНО", {"# Снимки", "Снять окно", "# Запись экрана", "Записать окно / остановить"}},
             Case {"нет такого", {}}}) {
        SCOPED_TRACE(c.typed);
        auto* search = column()->findChild<SearchField*>();
        ASSERT_NE(search, nullptr);
        search->setFocus();
        // Typing adds to what the field holds, so the previous search is cleared first.
        search->clear();
        typeText(search, QString::fromUtf8(c.typed));
        settle();
        EXPECT_EQ(listing(column()), c.shown);
        EXPECT_EQ(column()->findChild<SearchField*>(), search) << "the field itself stays";
    }
}

TEST_F(SettingsTest, LeavingTheShortcutsPageEndsRecordingWithoutStoring)
{
    const QString key = QStringLiteral("hk.area");
    // With the key gone at the start, finding it absent at the end proves that nothing was stored.
    prefs().remove(key);
    QStringList asked;
    // Both callbacks write to one list, so their order can be checked as well as their number.
    window->actions.suspendHotkeys = [&](bool on) { asked << (on ? "suspend" : "resume"); };
    window->actions.hotkeysChanged = [&] { asked << "changed"; };
    showOn(SettingsPage::shortcuts);
    ShortcutField* field = nullptr;
    for (ShortcutField* f : column()->findChildren<ShortcutField*>())
        if (f->action() == HotAction::area)
            field = f;
    ASSERT_NE(field, nullptr);
    click(field);
    ASSERT_TRUE(field->isRecording());

    click(window->sideItemOf(SettingsPage::general));
    EXPECT_EQ(ShortcutField::current(), nullptr);
    // The hotkeys are suspended when recording starts and resumed on leaving. No "changed"
    // appears, since no shortcut was assigned.
    EXPECT_EQ(asked, (QStringList {"suspend", "resume"}));
    EXPECT_FALSE(prefs().contains(key));
}
