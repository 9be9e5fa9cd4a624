#pragma once

#include <QStringList>

#include <functional>

class QObject;

// Shows files selected in the user's file manager: org.freedesktop.FileManager1 ShowItems on
// the session bus, else the folder of the first file opened by the desktop's opener. Returns
// at once; `failed` runs (while `context` lives) when neither took it. Main thread only.
namespace FileReveal {

void show(const QStringList& paths, QObject* context, std::function<void()> failed);

} // namespace FileReveal
