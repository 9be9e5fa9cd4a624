// The menu's own key equivalents while the menu is open.
#include "app/shell/MenuItemText.h"
#include "app/shell/MenuKeys.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QMenu>
#include <QtTest/QTest>
#include <gtest/gtest.h>

TEST(MenuKeys, CtrlCombinationsTriggerTheirItemsWhileTheMenuIsOpen)
{
    struct Case {
        const char* label;
        int key;
        Qt::KeyboardModifiers modifiers;
        int settings; // triggers expected
        int quit;
    };
    const Case cases[] = {
        {"Ctrl+, opens the settings", Qt::Key_Comma, Qt::ControlModifier, 1, 0},
        {"Ctrl+Q quits", Qt::Key_Q, Qt::ControlModifier, 0, 1},
        {"Q alone is no equivalent", Qt::Key_Q, Qt::NoModifier, 0, 0},
        {"Super+Q is no equivalent", Qt::Key_Q, Qt::MetaModifier, 0, 0},
        {"Ctrl+Shift+Q is another combination", Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QMenu menu;
        QAction* settings = menu.addAction(QStringLiteral("Настройки…"));
        QAction* quit = menu.addAction(QStringLiteral("Выйти"));
        auto* keys = new MenuKeys(&menu);
        keys->add(settings, KeyCombo {43, KeyCombo::command});
        keys->add(quit, KeyCombo {12, KeyCombo::command});
        int settingsCount = 0;
        int quitCount = 0;
        QObject::connect(settings, &QAction::triggered, [&] { ++settingsCount; });
        QObject::connect(quit, &QAction::triggered, [&] { ++quitCount; });

        EXPECT_EQ(MenuItemText::equivalent(settings), QStringLiteral("Ctrl+,"));
        EXPECT_EQ(MenuItemText::equivalent(quit), QStringLiteral("Ctrl+Q"));

        menu.popup(QPoint(40, 40));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        QTest::keyClick(&menu, static_cast<Qt::Key>(c.key), c.modifiers);
        EXPECT_EQ(settingsCount, c.settings);
        EXPECT_EQ(quitCount, c.quit);
        EXPECT_EQ(menu.isVisible(), c.settings + c.quit == 0) << "a taken equivalent closes the menu";
        menu.hide();
    }
}

TEST(MenuKeys, DisabledItemIsNotTriggered)
{
    QMenu menu;
    QAction* quit = menu.addAction(QStringLiteral("Выйти"));
    auto* keys = new MenuKeys(&menu);
    keys->add(quit, KeyCombo {12, KeyCombo::command});
    quit->setEnabled(false);
    int count = 0;
    QObject::connect(quit, &QAction::triggered, [&] { ++count; });
    menu.popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(&menu, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(count, 0);
    menu.hide();
}
