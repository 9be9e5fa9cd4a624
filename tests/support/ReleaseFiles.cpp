#include "support/ReleaseFiles.h"

#include "support/FileTools.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>

namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using MdPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

QByteArray publicRaw(EVP_PKEY* key)
{
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length);
    raw.resize(qsizetype(length));
    return raw;
}

PkeyPtr readPrivate(const QByteArray& pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return PkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

} // namespace

bool writeArchive(const QString& path, const QList<ArchiveEntry>& entries, bool compressed)
{
    archive* out = archive_write_new();
    archive_write_set_format_pax_restricted(out);
    if (compressed)
        archive_write_add_filter_xz(out);
    bool ok = archive_write_open_filename(out, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const ArchiveEntry& item : entries) {
        if (!ok)
            break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.toUtf8().constData());
        archive_entry_set_perm(entry, mode_t(item.mode));
        switch (item.kind) {
        case ArchiveEntry::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, item.data.size());
            break;
        case ArchiveEntry::Kind::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::Kind::link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.target.toUtf8().constData());
            break;
        case ArchiveEntry::Kind::hardLink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.target.toUtf8().constData());
            break;
        case ArchiveEntry::Kind::fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        case ArchiveEntry::Kind::device:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        }
        ok = archive_write_header(out, entry) == ARCHIVE_OK;
        if (ok && item.kind == ArchiveEntry::Kind::file && !item.data.isEmpty())
            ok = archive_write_data(out, item.data.constData(), size_t(item.data.size())) == item.data.size();
        archive_entry_free(entry);
    }
    ok = archive_write_close(out) == ARCHIVE_OK && ok;
    archive_write_free(out);
    return ok;
}

QList<ArchiveEntry> releaseEntries(
    const QString& top, const QString& id, const QString& version, const QByteArray& program)
{
    return {
        {top, ArchiveEntry::Kind::folder, {}, 0755},
        {top + "/identity", ArchiveEntry::Kind::file, "id=" + id.toUtf8() + "\nversion=" + version.toUtf8() + "\n"},
        {top + "/bin", ArchiveEntry::Kind::folder, {}, 0755},
        {top + "/bin/quobix", ArchiveEntry::Kind::file, program, 0755},
    };
}

bool makeInstall(const QString& folder, const QString& version, const QByteArray& program)
{
    const QString entry
        = "[Desktop Entry]\nName=Quobix\nExec=quobix %U\n\n[Desktop Action a]\nExec=quobix --action a\n";
    const bool ok = writeFile(folder + "/identity", "id=ru.quobix.mac\nversion=" + version.toUtf8() + "\n")
        && writeFile(folder + "/bin/quobix", program)
        && writeFile(folder + "/share/applications/ru.quobix.mac.desktop", entry.toUtf8())
        && writeFile(folder + "/share/dbus-1/services/ru.quobix.mac.service",
            "[D-BUS Service]\nName=ru.quobix.mac\nExec=/usr/local/bin/quobix\n");
    return ok
        && QFile::setPermissions(folder + "/bin/quobix",
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

SigningKey newSigningKey()
{
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return {QByteArray(data, size), publicRaw(key.get())};
}

SigningKey testSigningKey()
{
    const QString folder = QStringLiteral(QUOBIX_SOURCE_DIR "/tests/update/keys/");
    const QByteArray pem = readFileBytes(folder + "test-private.pem");
    PkeyPtr key = readPrivate(pem);
    return {pem, key ? publicRaw(key.get()) : QByteArray()};
}

QByteArray sign(const QByteArray& message, const QByteArray& privatePem)
{
    PkeyPtr key = readPrivate(privatePem);
    MdPtr context(EVP_MD_CTX_new());
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    if (!key || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
               reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
            != 1)
        return {};
    return signature;
}

QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
