#include "platform/ArchiveUnpack.h"

#include "platform/archive/ArchiveHandles.h"

#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

#include <optional>

namespace {

using ArchiveUnpack::Failure;

// The entry's path split into its steps, "." steps dropped; empty when the path is absolute,
// empty or takes a ".." step.
QStringList safeSteps(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return {};
    QStringList steps;
    for (const QString& step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String(".."))
            return {};
        if (step != QLatin1String("."))
            steps << step;
    }
    return steps;
}

// Whether a link at `steps` pointing at `target` stays inside the folder, read step by step
// the way the path would be resolved (".." leaves the link's own folder).
bool linkStaysInside(const QStringList& steps, const QString& target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    qsizetype depth = steps.size() - 1; // the folder that holds the link
    for (const QString& step : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String(".."))
            --depth;
        else if (step != QLatin1String("."))
            ++depth;
        if (depth < 0)
            return false;
    }
    return true;
}

QString entryPath(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char* local = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(local);
    return {};
}

QString linkTarget(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_symlink_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char* local = archive_entry_symlink(entry))
        return QString::fromLocal8Bit(local);
    return {};
}

bool isAcceptable(archive_entry* entry, const QStringList& steps)
{
    if (steps.isEmpty() || archive_entry_hardlink(entry))
        return false;
    if (archive_entry_mode(entry) & (S_ISUID | S_ISGID))
        return false;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        return true;
    case AE_IFLNK:
        return linkStaysInside(steps, linkTarget(entry));
    default:
        return false;
    }
}

std::optional<Failure> copyData(archive* in, archive* out)
{
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int read = archive_read_data_block(in, &block, &size, &offset);
        if (read == ARCHIVE_EOF)
            return std::nullopt;
        if (read < ARCHIVE_WARN)
            return Failure::unreadable;
        if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN)
            return Failure::unwritable;
    }
}

} // namespace

namespace ArchiveUnpack {

Result<std::monostate, Failure> unpack(const QString& archivePath, const QString& destination)
{
    const ArchiveReadPtr in(archive_read_new());
    const ArchiveWritePtr out(archive_write_disk_new());
    if (!in || !out)
        return Failure::unwritable;
    archive_read_support_format_tar(in.get());
    archive_read_support_filter_all(in.get());
    // Refuses to write through a link already on disk and any ".." the checks below missed.
    archive_write_disk_set_options(out.get(),
        ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS
            | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    const QByteArray file = archivePath.toLocal8Bit();
    if (archive_read_open_filename(in.get(), file.constData(), 64 * 1024) != ARCHIVE_OK)
        return Failure::unreadable;

    const QString root = destination.endsWith(QLatin1Char('/')) ? destination : destination + QLatin1Char('/');
    bool any = false;
    for (;;) {
        archive_entry* entry = nullptr;
        const int header = archive_read_next_header(in.get(), &entry);
        if (header == ARCHIVE_EOF)
            break;
        if (header < ARCHIVE_WARN)
            return Failure::unreadable;
        const QStringList steps = safeSteps(entryPath(entry));
        if (!isAcceptable(entry, steps))
            return Failure::unsafe;
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        const QByteArray target = (root + steps.join(QLatin1Char('/'))).toLocal8Bit();
        archive_entry_set_pathname(entry, target.constData());
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            return Failure::unwritable;
        if (archive_entry_size(entry) > 0) {
            if (const std::optional<Failure> failed = copyData(in.get(), out.get()))
                return *failed;
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            return Failure::unwritable;
        any = true;
    }
    if (!any)
        return Failure::unreadable;
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return Failure::unwritable;
    return std::monostate {};
}

} // namespace ArchiveUnpack
