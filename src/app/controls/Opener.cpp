/*
 * Builds the failure notice first, then starts the platform call with a callback that shows this
 * text as a toast. The wording depends on the target: folders share OpenFolder's text, while
 * files, web pages and other links each have their own sentence.
 */
#include "app/controls/Opener.h"

#include "app/controls/OpenFolder.h"
#include "app/controls/Toast.h"
#include "platform/FileReveal.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Opener {

void reveal(const QStringList& paths, const QString& lead)
{
    // Must come before first(), which needs a non-empty list.
    if (paths.isEmpty())
        return;
    // Names only the first path, however many are to be shown.
    const QString text = lead + notRevealedText(paths.first());
    FileReveal::show(paths, QCoreApplication::instance(), [text] { Toast::show(text); });
}

void open(const QUrl& url, const QUrl& shown)
{
    const QString text = notOpenedText(shown.isEmpty() ? url : shown);
    Workspace::open(url, QCoreApplication::instance(), [text] { Toast::show(text); });
}

void openPrivately(const QUrl& url, const QUrl& shown)
{
    // Unlike open, this does not fall back to url: with an empty shown the notice ends without an
    // address instead of revealing the secret one.
    const QString text = notOpenedText(shown);
    Workspace::openPrivately(url, QCoreApplication::instance(), [text] { Toast::show(text); });
}

QString notRevealedText(const QString& path)
{
    if (QFileInfo(path).isDir())
        return OpenFolder::notOpenedText(path);
    return QStringLiteral("Файл не показан: нет файлового менеджера. Его путь: ") + QDir::toNativeSeparators(path);
}

QString notOpenedText(const QUrl& url)
{
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        // isDir looks at the disk, so a folder that no longer exists is worded as a file.
        if (QFileInfo(path).isDir())
            return OpenFolder::notOpenedText(path);
        return QStringLiteral("Файл не открылся: нет программы для него. Его путь: ") + QDir::toNativeSeparators(path);
    }
    const QString address = url.toString(QUrl::FullyEncoded);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        return QStringLiteral("Страница не открылась: нет браузера. Её адрес: ") + address;
    return QStringLiteral("Ссылка не открылась: нет программы для неё. Её адрес: ") + address;
}

} // namespace Opener
