#pragma once

// The clipboard strip's controller with its panel built off screen, and what it reaches outside
// the process (the window in front, keystrokes, the file manager, the browser) watched.
#include "ClipStoreTestKit.h"

#include "app/controls/Chip.h"
#include "library/ClipCell.h"
#include "library/ClipboardWindow.h"
#include "platform/KeyMap.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

inline QStringList titles(QMenu& menu)
{
    QStringList list;
    for (QAction* action : menu.actions())
        list << (action->isSeparator() ? u"—"_s : action->text().section(u'\t', 0, 0));
    return list;
}

inline QAction* entry(QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->text().section(u'\t', 0, 0) == title)
            return action;
    }
    return nullptr;
}

class ClipboardWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        freshHistory();
        for (const char* key : {PrefKey::clipTarget, PrefKey::clipPlain, PrefKey::clipPlainMod, PrefKey::clipQuickMod})
            PrefStore::shared().remove(QLatin1String(key));
        ClipboardWindow::thumbs().clear();
        owned = std::make_unique<ClipStore>();
        store = owned.get();
        ClipStore::setShared(store);
        window = std::make_unique<ClipboardWindow>();
        ClipboardWindow::Outside& outside = window->outside();
        outside.frontWindow = [] { return std::nullopt; };
        outside.activate = [this](std::uint32_t id) {
            log << u"activate %1"_s.arg(id);
            return true;
        };
        outside.canPress = [this] { return canPress; };
        outside.modifiersHeld = [this] { return heldChecks-- > 0; };
        outside.pressPaste = [this](PasteKey key) {
            log << pasteKeyText(key);
            return true;
        };
        outside.reveal = [this](const QStringList& paths) { log << u"reveal "_s + paths.join(u','); };
        outside.open = [this](const QUrl& url) {
            log << u"open "_s + url.toString();
            return true;
        };
    }
    void TearDown() override
    {
        window.reset();
        ClipStore::setShared(nullptr);
        owned.reset();
    }

    // Files records, the first one newest.
    void add(const QList<ClipItem>& items)
    {
        for (auto it = items.crbegin(); it != items.crend(); ++it)
            store->insert(*it, {});
    }
    QList<ClipItem> texts(int count)
    {
        QList<ClipItem> items;
        for (int i = 0; i < count; ++i)
            items << textItem(u"запись %1"_s.arg(i + 1), QDateTime::currentDateTimeUtc().addSecs(-i));
        return items;
    }
    QStringList shown() const
    {
        QStringList list;
        for (ClipCell* cell : window->cells())
            list << cell->item().text;
        return list;
    }
    bool key(std::uint32_t position, Qt::KeyboardModifiers modifiers, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, KeyMap::qtKey(position), modifiers, *KeyMap::xKeycode(position), 0, 0, text);
        return window->handleKey(&event);
    }
    QString emptyText() const
    {
        QLabel* label = window->panel()->emptyLabel();
        return label->isVisibleTo(window->panel()) ? label->text() : QString();
    }
    // Lets queued repopulations and the delayed keystroke run.
    void settle(int ms = 400)
    {
        waitForEvents([] { return false; }, ms);
    }

    std::unique_ptr<ClipStore> owned;
    ClipStore* store = nullptr;
    std::unique_ptr<ClipboardWindow> window;
    QStringList log;
    bool canPress = true;
    int heldChecks = 0;
};
