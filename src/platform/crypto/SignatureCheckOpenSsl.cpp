#include "platform/SignatureCheck.h"

#include "platform/crypto/OpenSslHandles.h"

#include <QFile>

#include <openssl/evp.h>

namespace {

constexpr int kSignatureBytes = 64;
constexpr int kKeyBytes = 32;

QByteArray rawSignature(const QByteArray& given)
{
    if (given.size() == kSignatureBytes)
        return given;
    const auto decoded = QByteArray::fromBase64Encoding(given.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && decoded.decoded.size() == kSignatureBytes)
        return decoded.decoded;
    return {};
}

} // namespace

namespace SignatureCheck {

Outcome verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey)
{
    const QByteArray raw = rawSignature(signature);
    if (raw.isEmpty())
        return Outcome::missing;
    if (publicKey.size() != kKeyBytes)
        return Outcome::badKey;
    const EvpPkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
        reinterpret_cast<const unsigned char*>(publicKey.constData()), size_t(publicKey.size())));
    if (!key)
        return Outcome::badKey;

    // Ed25519 signs the whole message in one pass (no streaming digest), so the file is mapped.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Outcome::unreadable;
    const qint64 size = file.size();
    const unsigned char empty = 0;
    const unsigned char* bytes = &empty;
    if (size > 0) {
        bytes = file.map(0, size);
        if (!bytes)
            return Outcome::unreadable;
    }

    const EvpMdCtxPtr context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return Outcome::badKey;
    const int verdict = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(raw.constData()),
        size_t(raw.size()), bytes, size_t(size));
    return verdict == 1 ? Outcome::valid : Outcome::mismatch;
}

} // namespace SignatureCheck
