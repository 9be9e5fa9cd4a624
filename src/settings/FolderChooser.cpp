#include "settings/FolderChooser.h"

#include "app/prefs/Prefs.h"
#include "app/prefs/RecSettings.h"
#include "platform/Folders.h"

#include <QFileDialog>

namespace FolderChooser {

void choose(QWidget* parent, std::function<void(const QString&)> done)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("FolderChooser"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The folder in use now; while it is not made yet, Pictures, else home.
    dialog->setDirectory(Folders::firstExisting({Prefs::shotFolder(), RecSettings::folder(), Folders::pictures()}));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done = std::move(done)](const QString& path) {
        if (!path.isEmpty() && done)
            done(path);
    });
    dialog->open();
}

} // namespace FolderChooser
