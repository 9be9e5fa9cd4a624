/*
 * Decodes the base64 key given at build time into raw bytes.
 */
#include "update/UpdateKey.h"

#ifndef QUOBIX_UPDATE_KEY
#define QUOBIX_UPDATE_KEY ""
#endif

namespace UpdateKey {

QByteArray builtIn()
{
    return QByteArray::fromBase64(QByteArrayLiteral(QUOBIX_UPDATE_KEY));
}

} // namespace UpdateKey
