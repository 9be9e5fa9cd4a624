#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Release archives, signatures and install folders made at test time.

struct ArchiveEntry {
    enum class Kind { file, folder, link, hardLink, fifo, device };
    QString path;
    Kind kind = Kind::file;
    QByteArray data;   // a file's bytes
    int mode = 0644;   // permission bits, setuid and setgid included
    QString target {}; // a link's target
};

// Writes a tar archive, xz-compressed unless `compressed` is false, of exactly these entries
// (no checks: it makes the harmful ones too). False when it could not be written.
bool writeArchive(const QString& path, const QList<ArchiveEntry>& entries, bool compressed = true);

// The entries of a release: folder `top` holding "identity" and an executable "bin/quobix"
// whose text is `program`.
QList<ArchiveEntry> releaseEntries(
    const QString& top, const QString& id, const QString& version, const QByteArray& program = "#!/bin/sh\nexit 0\n");

// Makes an install folder at `folder` with the identity file, "bin/quobix" (mode 0755,
// `program`) and the share files of a desktop registration.
bool makeInstall(const QString& folder, const QString& version, const QByteArray& program = "#!/bin/sh\nexit 0\n");

struct SigningKey {
    QByteArray privatePem;
    QByteArray publicRaw; // 32 bytes
};
// A fresh Ed25519 key pair.
SigningKey newSigningKey();
// The key pair kept for the tests (tests/update/keys), whose public half test builds trust.
SigningKey testSigningKey();
// The 64-byte Ed25519 signature of `message`.
QByteArray sign(const QByteArray& message, const QByteArray& privatePem);

QByteArray readFileBytes(const QString& path);
