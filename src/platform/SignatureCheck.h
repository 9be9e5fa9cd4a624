#pragma once

#include <QByteArray>
#include <QString>

// Checks Ed25519 signatures of files (RFC 8032, the signature over the file's bytes as they
// are). Any thread; blocks while the file is read.
namespace SignatureCheck {

enum class Outcome {
    valid,
    missing,    // no signature, or not 64 bytes (raw or base64)
    mismatch,   // a signature that does not belong to this file and key
    badKey,     // the public key is not 32 bytes
    unreadable, // the file could not be read
};

// `signature` is the 64-byte signature, raw or as base64 text; `publicKey` the 32 raw bytes
// of the public key.
Outcome verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

} // namespace SignatureCheck
