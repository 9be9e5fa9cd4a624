#include "platform/Workspace.h"

#include <QDesktopServices>

namespace Workspace {

bool open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool openFolder(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace Workspace
