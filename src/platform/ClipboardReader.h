#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// What the clipboard's owner offered at one moment.
struct ClipboardContents {
    // The owner answered the list of its types in time (false also when nobody owns it).
    bool answered = false;
    // Every type it offers, by name ("UTF8_STRING", "image/png", "x-kde-passwordManagerHint" …).
    QStringList targets;
    // The data of the types that were asked for and delivered whole.
    QHash<QString, QByteArray> data;
    // Types asked for whose data was larger than its limit; their data is left out.
    QSet<QString> oversized;
    // Every type asked for, delivered or not.
    QSet<QString> asked;
};

// Reads the CLIPBOARD selection from its owner, bounded in time so that a hung owner costs
// a wait, never a freeze. Blocks: call off the main thread. Any thread may call it, several
// at once; each read has a connection of its own.
namespace ClipboardReader {

struct Wanted {
    QString type;
    qint64 maxBytes = 0;
};

// Asks for the owner's types, then for the data of one type after another as long as `next`,
// shown what was read so far, names one (each type at most once). Each step waits at most
// `quietLimit` for the owner to answer or go on (large data moves in steps), and the whole
// read stops after `totalLimit`; what did not arrive by then is missing from the result.
ClipboardContents read(const std::function<std::optional<Wanted>(const ClipboardContents& soFar)>& next,
    std::chrono::milliseconds quietLimit = std::chrono::milliseconds(1000),
    std::chrono::milliseconds totalLimit = std::chrono::milliseconds(15000));

} // namespace ClipboardReader
