// Ed25519 signatures of downloaded files.
#include "platform/SignatureCheck.h"
#include "support/FileTools.h"
#include "support/ReleaseFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Outcome = SignatureCheck::Outcome;

TEST(SignatureCheckTest, OnlyTheKeysOwnSignatureOfTheseBytesPasses)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("release.tar.xz");
    const QByteArray bytes = QByteArray(100000, 'z') + "end";
    ASSERT_TRUE(writeFile(file, bytes));
    const SigningKey key = newSigningKey();
    const SigningKey other = newSigningKey();
    const QByteArray good = sign(bytes, key.privatePem);
    ASSERT_EQ(good.size(), 64);
    QByteArray flipped = good;
    flipped[10] = char(flipped[10] ^ 1);

    const struct {
        const char* name;
        QByteArray signature;
        QByteArray publicKey;
        Outcome outcome;
    } rows[] = {
        {"raw signature", good, key.publicRaw, Outcome::valid},
        {"base64 with a line end", good.toBase64() + "\n", key.publicRaw, Outcome::valid},
        {"another key's signature", sign(bytes, other.privatePem), key.publicRaw, Outcome::mismatch},
        {"checked with another key", good, other.publicRaw, Outcome::mismatch},
        {"one bit changed", flipped, key.publicRaw, Outcome::mismatch},
        {"signature of other bytes", sign(bytes + "x", key.privatePem), key.publicRaw, Outcome::mismatch},
        {"no signature", {}, key.publicRaw, Outcome::missing},
        {"too short", good.left(63), key.publicRaw, Outcome::missing},
        {"an HTML page", "<html>Not found</html>", key.publicRaw, Outcome::missing},
        {"no key", good, {}, Outcome::badKey},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SignatureCheck::verifyFile(file, row.signature, row.publicKey), row.outcome) << row.name;

    EXPECT_EQ(SignatureCheck::verifyFile(folder.filePath("missing"), good, key.publicRaw), Outcome::unreadable);
    // An empty file has a signature of its own too.
    ASSERT_TRUE(writeFile(file, {}));
    EXPECT_EQ(SignatureCheck::verifyFile(file, sign({}, key.privatePem), key.publicRaw), Outcome::valid);
    EXPECT_EQ(SignatureCheck::verifyFile(file, good, key.publicRaw), Outcome::mismatch);
}

} // namespace
