#pragma once

#include <QByteArray>

// The Ed25519 public key that releases are signed with, built into the program (32 raw bytes;
// empty when the build was given none, and then nothing downloaded is ever installed). Only
// the program defines it: the library the tests link has no key of its own, and the updater
// trusts only the key the program hands it.
namespace UpdateKey {

QByteArray builtIn();

} // namespace UpdateKey
