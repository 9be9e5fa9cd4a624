#include "platform/media/FragmentedTail.h"

#include <QFile>

#include <cstdint>

namespace {

std::uint64_t bigEndian(const QByteArray& bytes, int from, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | std::uint8_t(bytes[from + i]);
    return value;
}

} // namespace

namespace FragmentedTail {

bool cut(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    qint64 at = 0;
    qint64 whole = 0; // the end of the last box that plays
    bool fragmentOpen = false;
    while (at + 8 <= size) {
        if (!file.seek(at))
            return false;
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        std::uint64_t length = bigEndian(header, 0, 4);
        const QByteArray type = header.mid(4, 4);
        if (length == 1) {
            if (header.size() < 16)
                break;
            length = bigEndian(header, 8, 8);
        }
        // A box "to the end of the file" (0) or shorter than its own header is none a
        // writer of ours makes: what follows is the broken part.
        if (length < 8 || std::uint64_t(size - at) < length)
            break;
        at += qint64(length);
        if (type == "moof") {
            fragmentOpen = true;
            continue;
        }
        if (type == "mdat" || !fragmentOpen)
            whole = at;
        fragmentOpen = false;
    }
    if (whole == size)
        return true;
    return file.resize(whole);
}

} // namespace FragmentedTail
