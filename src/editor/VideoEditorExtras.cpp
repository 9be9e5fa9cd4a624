// Photos laid over the video and sounds mixed under it, added from the chooser or a drop.
#include "app/prefs/Prefs.h"
#include "app/prefs/RecSettings.h"
#include "editor/CutTimeline.h"
#include "editor/ExtraPlacement.h"
#include "editor/VideoEditor.h"
#include "platform/Folders.h"
#include "video/CutMedia.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPointer>
#include <QtConcurrent>

#include <qcorofuture.h>

#include <algorithm>

namespace {

enum class FileKind { photo, sound, other };

// Decided by the name's extension alone: pictures are photos; sound files and movies give
// their sound.
FileKind kindOf(const QString& file)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    QStringList names = type.allAncestors();
    names.prepend(type.name());
    for (const QString& name : names) {
        if (name.startsWith(QLatin1String("image/")))
            return FileKind::photo;
        if (name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/")))
            return FileKind::sound;
    }
    return FileKind::other;
}

QString patterns(const QStringList& mimeTypes)
{
    QStringList globs;
    const QMimeDatabase database;
    for (const QString& name : mimeTypes)
        for (const QString& glob : database.mimeTypeForName(name).globPatterns())
            if (!globs.contains(glob))
                globs.append(glob);
    return globs.join(QLatin1Char(' '));
}

} // namespace

void VideoEditor::choose(bool photo)
{
    if (!m_open || m_clips.isEmpty())
        return;
    const QPointer<VideoEditor> self(this);
    const auto chosen = [self](const QStringList& files) {
        if (!self || files.isEmpty() || self->m_clips.isEmpty())
            return;
        self->addFiles(files, self->m_playhead);
    };
    if (pickFiles) {
        chosen(pickFiles(photo));
        return;
    }
    auto* dialog = new QFileDialog(m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setWindowTitle(photo ? QStringLiteral("Фото встанет поверх видео с места каретки")
                                 : QStringLiteral("Звук встанет под видео с места каретки"));
    dialog->setNameFilter(chooserFilter(photo));
    dialog->setDirectory(chooserFolder(photo));
    QObject::connect(dialog, &QFileDialog::filesSelected, this, chosen);
    dialog->open();
}

QString VideoEditor::chooserFolder(bool photo) const
{
    // Photos: the screenshots' folder, else Pictures. Sounds: beside the project's first
    // recording, else the recordings' folder, else Videos. Home when none exists.
    if (photo)
        return Folders::firstExisting({Prefs::shotFolder(), Folders::pictures()});
    QStringList folders;
    if (!m_sources.isEmpty())
        folders << QFileInfo(m_sources.first().url).absolutePath();
    return Folders::firstExisting(folders << RecSettings::folder() << Folders::movies());
}

QString VideoEditor::chooserFilter(bool photo)
{
    QStringList types;
    if (photo) {
        for (const QByteArray& type : QImageReader::supportedMimeTypes())
            types.append(QString::fromLatin1(type));
        return QStringLiteral("Картинки (%1)").arg(patterns(types));
    }
    // Every sound and movie type the system knows: the sound is read from whatever FFmpeg opens.
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
        QStringList names = type.allAncestors();
        names.prepend(type.name());
        if (std::any_of(names.cbegin(), names.cend(), [](const QString& name) {
                return name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/"));
            }))
            types.append(type.name());
    }
    return QStringLiteral("Звук и видео (%1)").arg(patterns(types));
}

void VideoEditor::addFiles(const QStringList& files, double at)
{
    addFilesNow(files, at);
}

QCoro::Task<> VideoEditor::addFilesNow(QStringList files, double at)
{
    const QPointer<VideoEditor> self(this);
    // Files loaded for a project that another open replaced meanwhile are not added to the new one.
    const quint64 openSerial = m_openSerial;
    double t = at;
    QList<CutExtra> added;
    // One after another, so the placement follows the given order.
    for (const QString& file : files) {
        // WORKAROUND: the task is made apart from the co_await (g++ 12 may destroy the
        // temporaries of a call inside a co_await expression twice).
        QCoro::Task<std::optional<CutExtra>> loading = load(file, t);
        const std::optional<CutExtra> extra = co_await std::move(loading);
        if (!self || m_openSerial != openSerial)
            co_return;
        if (extra) {
            added.append(*extra);
            t = extra->at + extra->length;
        }
    }
    if (added.isEmpty()) {
        setStatus(QStringLiteral("Подходят картинки, звук и видео со звуком"));
        co_return;
    }
    record(project());
    m_extras.append(added);
    m_selected.reset();
    m_selectedExtra = int(m_extras.size()) - 1;
    rebuild();
    setStatus(added.size() == 1 ? QStringLiteral("Добавлено: ") + QFileInfo(added.first().url).fileName()
                                : QStringLiteral("Добавлено файлов: %1").arg(added.size()));
}

QCoro::Task<std::optional<CutExtra>> VideoEditor::load(QString file, double at)
{
    const FileKind kind = kindOf(file);
    if (kind == FileKind::other)
        co_return std::nullopt;
    const CutExtra::Kind extraKind = kind == FileKind::photo ? CutExtra::Kind::photo : CutExtra::Kind::audio;
    const QPointer<VideoEditor> self(this);
    QFuture<Result<CutMedia, CutError>> reading
        = QtConcurrent::run([file, extraKind] { return CutMedia::load(file, extraKind); });
    const Result<CutMedia, CutError> media = co_await reading;
    if (!self || !media.ok())
        co_return std::nullopt;
    const double total = duration();
    CutExtra extra;
    extra.kind = extraKind;
    extra.url = file;
    if (kind == FileKind::photo) {
        const ExtraPlacement::Span span = ExtraPlacement::photo(at, total);
        m_media.insert(file, media.value());
        QHash<QString, QImage> images = m_timeline->images();
        images.insert(file, media.value().image);
        m_timeline->setImages(std::move(images));
        extra.at = span.at;
        extra.length = span.length;
        co_return extra;
    }
    const ExtraPlacement::Span span = ExtraPlacement::sound(at, total, media.value().duration);
    m_media.insert(file, media.value());
    m_timeline->durations.insert(file, media.value().duration);
    loadWave(file, {*media.value().audio});
    extra.at = span.at;
    extra.length = span.length;
    co_return extra;
}
