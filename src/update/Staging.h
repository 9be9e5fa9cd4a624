#pragma once

#include "app/base/Result.h"
#include "update/UpdateFailure.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Places a downloaded release beside the install, checked, for the swap script to move into
// place. Blocks its thread (signature check, unpacking, copying); never on the main thread.
namespace Staging {

struct Request {
    QString archive;      // the downloaded release archive; removed at the end
    QByteArray signature; // its detached signature as downloaded (empty: none)
    QString install;      // the running install folder (the copy goes beside it); its id is the one
                          // the release must have (this application's when there is none)
    QString version;      // the offered version the copy must have
    QByteArray publicKey; // the key the signature must belong to
    QString workRoot;     // a private temporary folder to unpack in
};

// ".Quobix-update" and ".Quobix-old" beside the install.
QString stagedPath(const QString& install);
QString oldPath(const QString& install);

// Checks the signature before anything is unpacked, unpacks into a fresh work folder under
// `workRoot`, finds the install folder in it (the first by name holding an identity file and
// the program), replaces whatever sits at `stagedPath` with a copy of it, and checks the copy's
// id (the running install's) and version. Every failure after the copy began removes the
// staged copy, so nothing unchecked stays beside the install. The work folder and the archive
// are removed in every case. The staged folder on success.
Result<QString, UpdateFailure> stage(const Request& request);

// The same checks without staging: the signature, then the install folder inside the archive,
// its id and its version, unpacked in a fresh work folder under `workRoot` that is removed
// again. Nothing is placed beside the install, and the archive is kept. None when it passed.
std::optional<UpdateFailure> verify(const Request& request);

} // namespace Staging
