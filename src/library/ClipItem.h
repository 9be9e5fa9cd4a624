#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One thing the user copied: a text, a link, an image or a set of files. A plain value; a
// copy does not follow later changes in the store.
struct ClipItem {
    // Stored in the index by name ("text", "link", "image", "file").
    enum class Kind { text, link, image, file };

    // Canonical upper-case UUID; it also names the record's side files.
    QString id;
    // When the content was last copied (or written back).
    QDateTime date;
    Kind kind = Kind::text;
    // text: the first 20,000 characters, untrimmed; link: the trimmed address; image: empty;
    // file: the file names joined by a line feed.
    QString text;
    // The copied string was longer than 20,000 characters; the whole of it is in "txt".
    bool isLong = false;
    bool hasRtf = false;
    bool hasHtml = false;
    std::optional<QStringList> files;
    std::optional<int> width;
    std::optional<int> height;
    // Size shown to the user: UTF-8 length of `text` plus the side files written with it.
    qint64 bytes = 0;
    // Desktop-file id and localized name of the program that was in front at the copy.
    std::optional<QString> app;
    std::optional<QString> appName;
    bool pinned = false;
    // Content signature: equal for a repeated copy of the same content.
    QString sig;

    bool operator==(const ClipItem&) const = default;

    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(const QString& name);
    // Whether `id` is a canonical upper-case UUID (36 characters with hyphens). Ids name
    // files, so nothing else may ever reach a path.
    static bool isCanonicalId(const QString& id);
    static QString newId();
};
