#pragma once

#include "app/base/Result.h"
#include "update/UpdateFailure.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <variant>

// Downloads for the updater, on the main thread (the transfer suspends the task, not the
// thread). Each download has a network access of its own: a transfer that broke off leaves
// nothing behind that a later one could trip over.
namespace FileDownload {

// Streams `url` into the file `path` (created or emptied first). Fails with "http:<status>"
// for an answer other than 200, "net:<n>" when the transfer broke off, "file:<errno>" when
// the file could not be written; the file may then hold part of the body.
QCoro::Task<Result<std::monostate, UpdateFailure>> toFile(QUrl url, QString path);

// A small body (up to `limit` bytes) in memory, or the same failures.
QCoro::Task<Result<QByteArray, UpdateFailure>> small(QUrl url, qint64 limit);

} // namespace FileDownload
