// A finished shot saved into the screenshot folder or through the save dialog.
#include "capture/Shot.h"

#include "app/base/Result.h"
#include "app/controls/Alert.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/Prefs.h"
#include "platform/ActivationPolicy.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

const QString kNotSaved = u"Снимок не сохранён"_s;

Failure cannotWrite(const QString& path)
{
    return {
        u"Не удалось записать файл «%1». Проверьте, что папка существует и открыта для записи и что на диске есть место."_s
            .arg(QDir::toNativeSeparators(path))};
}

void tell(const Failure& failure)
{
    Alert(kNotSaved, failure.message, {u"OK"_s}).run();
}

Result<QByteArray> encoded(const Shot& shot)
{
    if (std::optional<QByteArray> data = shot.fileData())
        return *data;
    return Failure {u"Не удалось закодировать изображение."_s};
}

// Replaces whatever is at `path` by `data` in one step: a half-written file never shows.
Result<QString> writeOver(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return cannotWrite(path);
    return path;
}

bool isTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Creates the first free name of "N", "N 2", "N 3" … (the counter before the extension) as
// an empty file, so that the shot never replaces another file and never follows a link, and
// then fills it in.
Result<QString> writeFree(const QString& folder, const QString& name, const QByteArray& data)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    for (int counter = 1;; ++counter) {
        const QString candidate = folder + QLatin1Char('/')
            + (counter == 1 ? name : stem + QLatin1Char(' ') + QString::number(counter) + extension);
        QFile claim(candidate);
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (isTaken(candidate))
                continue;
            return cannotWrite(candidate);
        }
        claim.close();
        Result<QString> written = writeOver(candidate, data);
        if (!written.ok())
            QFile::remove(candidate);
        return written;
    }
}

void writeChosen(const Shot& shot, const QString& path)
{
    const Result<QByteArray> data = encoded(shot);
    const Result<QString> written = data.ok() ? writeOver(path, data.value()) : Result<QString>(data.error());
    if (!written.ok())
        tell(written.error());
}

} // namespace

std::optional<QString> Shot::saveToExport() const
{
    PrefStore& prefs = PrefStore::shared();
    if (prefs.boolValue(PrefKey::nameAsk)) {
        save(nullptr);
        return std::nullopt;
    }
    QString folder = Prefs::shotFolder();
    if (!QDir().mkpath(folder)) {
        folder = Folders::pictures() + QLatin1String("/Quobix");
        QDir().mkpath(folder);
    }
    const Result<QByteArray> data = encoded(*this);
    const Result<QString> written
        = data.ok() ? writeFree(folder, fileName(), data.value()) : Result<QString>(data.error());
    if (!written.ok()) {
        tell(written.error());
        return std::nullopt;
    }
    return written.value();
}

void Shot::save(QWidget* window) const
{
    const bool jpeg = PrefStore::shared().intValue(PrefKey::shotFormat) == 1;
    auto* dialog = new QFileDialog(window);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The screenshot folder is not made here: until it exists the dialog starts in Pictures,
    // or at home when there is no Pictures folder either.
    dialog->setDirectory(Folders::firstExisting({Prefs::shotFolder(), Folders::pictures()}));
    dialog->setMimeTypeFilters({jpeg ? u"image/jpeg"_s : u"image/png"_s});
    dialog->setDefaultSuffix(jpeg ? u"jpg"_s : u"png"_s);
    dialog->selectFile(fileName());

    const Shot shot = *this;
    const auto answered = [shot, dialog](int result) {
        const QString path = dialog->selectedFiles().value(0);
        dialog->deleteLater();
        if (result == QDialog::Accepted && !path.isEmpty())
            writeChosen(shot, path);
    };
    if (window) {
        dialog->setWindowModality(Qt::WindowModal);
        QObject::connect(dialog, &QDialog::finished, dialog, answered);
        dialog->open();
        return;
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    ActivationPolicy::activateIgnoringOthers();
    answered(dialog->exec());
}
