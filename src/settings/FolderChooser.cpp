#include "settings/FolderChooser.h"

#include <QFileDialog>

namespace FolderChooser {

void choose(QWidget* parent, std::function<void(const QString&)> done)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("FolderChooser"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done = std::move(done)](const QString& path) {
        if (!path.isEmpty() && done)
            done(path);
    });
    dialog->open();
}

} // namespace FolderChooser
