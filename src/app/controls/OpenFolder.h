#pragma once

#include <QString>

// Opens a folder in the user's file manager; when nothing can open it (no file manager, no
// opener), a notice gives the folder's path instead, so the user can go there another way.
// Main thread only.
namespace OpenFolder {

// Returns at once; the notice comes once the opener has said it failed.
void show(const QString& folder);

// The notice for `folder`.
QString notOpenedText(const QString& folder);

} // namespace OpenFolder
