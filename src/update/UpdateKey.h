#pragma once

#include <QByteArray>

// The Ed25519 public key that releases are signed with, built into the program (32 raw bytes;
// empty when the build was given none, and then nothing downloaded is ever accepted).
namespace UpdateKey {

QByteArray builtIn();

} // namespace UpdateKey
