#include "platform/Dialogs.h"

#include "platform/Folders.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

std::function<std::optional<QString>(const QString&)>& videoChooser()
{
    static std::function<std::optional<QString>(const QString&)> chooser;
    return chooser;
}

// A file dialog whose "Открыть" also takes a selected folder instead of entering it.
class VideoOrFolderDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    std::optional<QString> folder;

    void accept() override
    {
        const QString picked = selectedFiles().value(0);
        if (!picked.isEmpty() && QFileInfo(picked).isDir() && QFileInfo(picked) != QFileInfo(directory().path())) {
            folder = picked;
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

namespace Dialogs {

std::optional<QString> chooseVideoOrFolder(const QString& message, const QStringList& startIn, QWidget* parent)
{
    if (videoChooser())
        return videoChooser()(message);
    VideoOrFolderDialog dialog(parent, message);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {QStringLiteral("Видео (*.mp4 *.mov *.m4v *.mkv *.webm *.avi)"), QStringLiteral("Все файлы (*)")});
    dialog.setDirectory(Folders::firstExisting(startIn + QStringList {Folders::movies()}));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Открыть"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    if (dialog.folder)
        return dialog.folder;
    const QString file = dialog.selectedFiles().value(0);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

void setVideoChooser(std::function<std::optional<QString>(const QString&)> answer)
{
    videoChooser() = std::move(answer);
}

} // namespace Dialogs
