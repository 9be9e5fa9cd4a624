#pragma once

// What the tests of the settings window share: a window opened on a page with the registered
// defaults, and ways to find a row by its title and work its control as a user would.
//
// Every show() of the window activates it, taking the keyboard focus of the shared desktop,
// and it opens in the middle of the screen; so these tests live in *DesktopTest.cpp files and
// never run beside other tests that drive the desktop.
#include "app/controls/Chip.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "app/rows/ClosureButton.h"
#include "app/rows/ClosurePopup.h"
#include "app/rows/ClosureSlider.h"
#include "app/rows/PrefSwitch.h"
#include "app/rows/PrefUI.h"
#include "settings/SettingsWindow.h"
#include "settings/SideItem.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace SettingsTestKit {

inline PrefStore& prefs()
{
    return PrefStore::shared();
}

// Removes `keys` from the stored preferences, so each reads its registered default.
inline void forget(std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        prefs().remove(QLatin1String(key));
}

// The labels of the current page with object name `name` (titles, notes), in page order.
inline QStringList textsOf(QWidget* column, const char* name)
{
    QStringList texts;
    for (QLabel* label : column->findChildren<QLabel*>(QLatin1String(name)))
        if (!label->isHidden())
            texts << label->text();
    return texts;
}

// The row of the current page whose title is `title`, or nullptr.
inline QWidget* rowTitled(QWidget* column, const QString& title)
{
    for (QLabel* label : column->findChildren<QLabel*>(QLatin1String(PrefUI::titleName))) {
        if (label->text() != title)
            continue;
        QWidget* row = label->parentWidget();
        return row;
    }
    return nullptr;
}

// The control of type T in the row titled `title`.
template <class T>
T* controlIn(QWidget* column, const QString& title)
{
    QWidget* row = rowTitled(column, title);
    EXPECT_NE(row, nullptr) << "no row " << title.toStdString();
    if (!row)
        return nullptr;
    T* control = row->findChild<T*>();
    EXPECT_NE(control, nullptr) << "no control in " << title.toStdString();
    return control;
}

// A click on a control the way the pointer gives it.
inline void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Types `text` into `widget` key by key (any script; QTest's own typing knows ASCII only).
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Opens the pop-up's list, moves to the item titled `title` and presses Return.
inline void pick(ClosurePopup* popup, const QString& title)
{
    ASSERT_NE(popup, nullptr);
    const int index = popup->findText(title);
    ASSERT_GE(index, 0) << "no item " << title.toStdString();
    popup->showPopup();
    const QPointer<QAbstractItemView> list = popup->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    list->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list, Qt::Key_Return);
    // The list may fade out; a pick that rebuilds the page takes it away with the pop-up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list || !list->isVisible(); }, 2000));
}

inline QStringList itemsOf(ClosurePopup* popup)
{
    QStringList items;
    for (int i = 0; popup && i < popup->count(); ++i)
        items << popup->itemText(i);
    return items;
}

// Lets views removed by a rebuild go.
inline void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A settings window for one test: defaults registered, shown on `page`.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { RecSettings::registerDefaults(); }
    void TearDown() override
    {
        window.reset();
        settle();
    }

    void showOn(SettingsPage page)
    {
        window->show(page, false);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        settle();
    }

public:
    QWidget* column() const { return window->column(); }

    std::unique_ptr<SettingsWindow> window = std::make_unique<SettingsWindow>();
};

} // namespace SettingsTestKit
