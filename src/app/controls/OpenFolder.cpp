/*
 * Hands the folder to Workspace together with a callback that shows its path in a toast.
 */
#include "app/controls/OpenFolder.h"

#include "app/controls/Toast.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QDir>

namespace OpenFolder {

void show(const QString& folder)
{
    // The lambda keeps its own copy of the folder, since it can run after show has returned.
    Workspace::openFolder(folder, QCoreApplication::instance(), [folder] { Toast::show(notOpenedText(folder)); });
}

QString notOpenedText(const QString& folder)
{
    return QStringLiteral("Папка не открылась: нет файлового менеджера. Её путь: ") + QDir::toNativeSeparators(folder);
}

} // namespace OpenFolder
