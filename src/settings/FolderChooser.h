#pragma once

#include <QString>

#include <functional>

class QWidget;

// Lets the user pick a folder (and create one) in a dialog modal to `parent`'s window, starting
// in the screenshot or recordings folder in use, else Pictures, else home. Returns
// at once; `done` runs later with the chosen folder's path, and never when the dialog is
// cancelled. The dialog's object name is "FolderChooser". Main thread only.
namespace FolderChooser {

void choose(QWidget* parent, std::function<void(const QString&)> done);

} // namespace FolderChooser
