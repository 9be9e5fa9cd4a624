#pragma once

#include <QString>

class QAction;

// A menu item's text is its title, then, after a tab, its key equivalent as the application
// writes it ("Ctrl+Shift+4"); Qt draws the part after the tab right-aligned. The two halves are set
// independently so a title refreshed at every opening keeps its shortcut and back.
namespace MenuItemText {

void setTitle(QAction* item, const QString& title);
// An empty text removes the equivalent.
void setEquivalent(QAction* item, const QString& equivalent);
QString title(const QAction* item);
QString equivalent(const QAction* item);

} // namespace MenuItemText
