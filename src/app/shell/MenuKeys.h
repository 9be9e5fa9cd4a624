#pragma once

#include "app/hotkeys/KeyCombo.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

// Key equivalents of a menu's items that work while the menu is open. An open popup holds
// the keyboard, and Qt matches no shortcut of an action that only a popup menu shows, so the
// menu's key presses are watched here. Combinations are those of our own windows: ⌘ is
// pressed as Ctrl. Main thread; lives as long as the menu.
class MenuKeys : public QObject {
public:
    explicit MenuKeys(QMenu* menu);

    // Writes `combo` as `item`'s equivalent ("Ctrl+,") and lets it trigger `item` (after the
    // menu has closed) while the menu is open and the item enabled.
    void add(QAction* item, KeyCombo combo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding {
        QPointer<QAction> item;
        KeyCombo combo;
    };
    QMenu* m_menu;
    QList<Binding> m_bindings;
};
