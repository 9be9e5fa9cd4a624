/*
 * Unpacks a signed update archive into a temporary work folder and checks that it holds the
 * expected application and version. stage() and verify() share the steps up to finding the install
 * folder: signature, unpacking, search. verify() then checks that folder where it lies, while
 * stage() first copies it beside the current install and checks the copy. The first failure ends
 * the run and is returned as a short code, and the work folder is removed either way.
 */
#include "update/Staging.h"

#include "platform/ArchiveUnpack.h"
#include "platform/InstallFolder.h"
#include "platform/SignatureCheck.h"
#include "platform/ToolProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <optional>

namespace {

constexpr char kApplicationId[] = "ru.quobix.mac";
constexpr int kCopyLimitMs = 10 * 60 * 1000;

UpdateFailure code(const QString& text)
{
    return {text};
}

std::optional<UpdateFailure> checkSignature(const Staging::Request& request)
{
    switch (SignatureCheck::verifyFile(request.archive, request.signature, request.publicKey)) {
    case SignatureCheck::Outcome::valid:
        return std::nullopt;
    case SignatureCheck::Outcome::missing:
        return code(QStringLiteral("verify:sign:1"));
    case SignatureCheck::Outcome::mismatch:
    case SignatureCheck::Outcome::badKey:
        return code(QStringLiteral("verify:sign:2"));
    case SignatureCheck::Outcome::unreadable:
        return UpdateFailure::file(EIO);
    }
    // Reached only when the outcome matches no case above; it counts as a refused signature, so an
    // unknown outcome never passes as valid.
    return code(QStringLiteral("verify:sign:2"));
}

// The first folder by name (never a link) that holds an identity file and the program.
QString findInstall(const QString& unpacked)
{
    const QFileInfoList entries
        = QDir(unpacked).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // The directory listing includes links to folders, and such a link could lead out of the
        // unpacked tree.
        if (entry.isSymLink())
            continue;
        const QString folder = entry.absoluteFilePath();
        const QFileInfo program(folder + QLatin1Char('/') + QLatin1String(InstallFolder::program));
        // isFile() follows links, so the program needs its own link check.
        if (InstallFolder::identity(folder) && program.isFile() && !program.isSymLink())
            return folder;
    }
    return {};
}

std::optional<UpdateFailure> copyBeside(const QString& from, const QString& target)
{
    // Whatever an earlier attempt left must go first, folder or plain file; otherwise cp would
    // merge into the old folder and keep its stale files.
    QDir(target).removeRecursively();
    QFile::remove(target);
    // "-a" keeps modes, times and links, "-T" makes `target` the copy itself and not a folder to
    // copy into, and "--" ends the options before the paths.
    const ToolProcess::Outcome copy = ToolProcess::run(QStringLiteral("/bin/cp"),
        {QStringLiteral("-a"), QStringLiteral("-T"), QStringLiteral("--"), from, target}, kCopyLimitMs);
    if (!copy.started)
        return code(QStringLiteral("run:2"));
    // A copy that ran to its end reports its exit code, as in "copy:1"; one that did not finish
    // reports "copy:-1".
    if (!copy.succeeded())
        return code(QStringLiteral("copy:") + QString::number(copy.finished ? copy.exitCode : -1));
    return std::nullopt;
}

std::optional<UpdateFailure> checkCopy(const QString& target, const QString& install, const QString& version)
{
    const std::optional<InstallFolder::Identity> running = InstallFolder::identity(install);
    // An install without a readable identity is measured against the built-in id, so it can still
    // be updated.
    const QString runningId = running ? running->id : QString::fromLatin1(kApplicationId);
    const std::optional<InstallFolder::Identity> copy = InstallFolder::identity(target);
    if (!copy || copy->id != runningId)
        return code(QStringLiteral("verify:id"));
    // The match is exact, and a newer version fails too: asking for 1.3 and finding 1.4 gives
    // "verify:version:1.4".
    if (copy->version != version)
        return code(
            QStringLiteral("verify:version:") + (copy->version.isEmpty() ? QStringLiteral("?") : copy->version));
    return std::nullopt;
}

// Checks the signature before anything is unpacked, unpacks into `work` and finds the install
// folder there.
Result<QString, UpdateFailure> unpackSigned(const QString& work, const Staging::Request& request)
{
    if (const std::optional<UpdateFailure> unsigned_ = checkSignature(request))
        return *unsigned_;

    const QString unpacked = work + QLatin1String("/unpacked");
    if (!QDir().mkpath(unpacked))
        return UpdateFailure::file(EACCES);
    const auto unpackedArchive = ArchiveUnpack::unpack(request.archive, unpacked);
    if (!unpackedArchive.ok())
        return code(QStringLiteral("attach:") + QString::number(int(unpackedArchive.error())));

    const QString found = findInstall(unpacked);
    if (found.isEmpty())
        return code(QStringLiteral("no_app"));
    return found;
}

// A failure before the copy returns without touching the staged path, so a folder staged earlier
// survives it.
Result<QString, UpdateFailure> stageIn(const QString& work, const Staging::Request& request)
{
    const Result<QString, UpdateFailure> found = unpackSigned(work, request);
    if (!found.ok())
        return found;

    const QString target = Staging::stagedPath(request.install);
    std::optional<UpdateFailure> failed = copyBeside(found.value(), target);
    if (!failed)
        failed = checkCopy(target, request.install, request.version);
    // A copy that is incomplete or fails its check is removed, so it cannot be taken for a
    // finished one later.
    if (failed) {
        QDir(target).removeRecursively();
        return *failed;
    }
    return target;
}

std::optional<UpdateFailure> verifyIn(const QString& work, const Staging::Request& request)
{
    const Result<QString, UpdateFailure> found = unpackSigned(work, request);
    if (!found.ok())
        return found.error();
    return checkCopy(found.value(), request.install, request.version);
}

// A fresh work folder under `root`; empty when none could be made.
QString newWorkFolder(const QString& root)
{
    // With an empty root the path below would start at the file system's root.
    if (root.isEmpty())
        return {};
    // The random name gives each run a folder of its own, so removing it afterwards cannot take
    // away another run's files.
    const QString work
        = root + QLatin1String("/quobix-update-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QDir().mkpath(work) ? work : QString();
}

} // namespace

namespace Staging {

QString stagedPath(const QString& install)
{
    // absolutePath() is the parent folder: "/opt/quobix" gives "/opt/.Quobix-update". The path
    // must not end in a slash, or the result would lie inside the install.
    return QFileInfo(install).absolutePath() + QLatin1String("/.Quobix-update");
}

QString oldPath(const QString& install)
{
    return QFileInfo(install).absolutePath() + QLatin1String("/.Quobix-old");
}

// Uses up the archive: it is deleted on success and on every failure, so another attempt needs a
// new one.
Result<QString, UpdateFailure> stage(const Request& request)
{
    // Only ever beside a real install folder, named by its full path.
    if (QDir::isRelativePath(request.install) || !QFileInfo(request.install).isDir()) {
        QFile::remove(request.archive);
        return UpdateFailure::file(EINVAL);
    }
    const QString work = newWorkFolder(request.workRoot);
    const Result<QString, UpdateFailure> outcome
        = work.isEmpty() ? Result<QString, UpdateFailure>(UpdateFailure::file(EACCES)) : stageIn(work, request);
    // On success the result lies beside the install and not in `work`, so nothing here is still
    // needed.
    if (!work.isEmpty())
        QDir(work).removeRecursively();
    QFile::remove(request.archive);
    return outcome;
}

// Unlike stage(), this keeps the archive and writes nothing beside the install, so the same
// request can be staged afterwards.
std::optional<UpdateFailure> verify(const Request& request)
{
    const QString work = newWorkFolder(request.workRoot);
    if (work.isEmpty())
        return UpdateFailure::file(EACCES);
    const std::optional<UpdateFailure> failed = verifyIn(work, request);
    QDir(work).removeRecursively();
    return failed;
}

} // namespace Staging
