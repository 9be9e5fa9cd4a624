#include "editor/EditVideoCommand.h"

#include "app/controls/Alert.h"
#include "app/controls/Toast.h"
#include "app/prefs/RecSettings.h"
#include "editor/VideoEditor.h"
#include "platform/Dialogs.h"

#include <QFileInfo>

namespace EditVideoCommand {

void run(VideoEditor& editor, const std::function<QStringList(const QString&)>& videosIn)
{
    const std::optional<QString> chosen = Dialogs::chooseVideoOrFolder(
        QStringLiteral("Видео или папка — тогда все ролики из неё подряд"), {RecSettings::folder()});
    if (!chosen)
        return;
    const QFileInfo info(*chosen);
    if (info.isDir()) {
        const QStringList videos = videosIn(*chosen);
        if (videos.isEmpty())
            Toast::show(QStringLiteral("В папке нет видео"));
        else
            editor.open(videos, info.fileName());
        return;
    }
    if (!editor.isOpen()) {
        editor.open(*chosen);
        return;
    }
    Alert alert(QStringLiteral("Добавить видео в открытый проект?"),
        QStringLiteral("Новый проект заменит текущий, несохранённый монтаж пропадёт."),
        {QStringLiteral("Добавить в конец"), QStringLiteral("Новый проект"), QStringLiteral("Отмена")});
    switch (alert.run()) {
    case 0:
        editor.add(*chosen);
        break;
    case 1:
        // The answer already covers the unsaved edits.
        editor.open(*chosen, VideoEditor::Replace::confirmed);
        break;
    default:
        break;
    }
}

} // namespace EditVideoCommand
