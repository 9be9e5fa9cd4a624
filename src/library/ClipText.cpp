/*
 * Counts and cuts text by grapheme cluster, recognises a lone web address and makes short digests.
 * The functions share no state. Both grapheme functions walk from the start and stop at their
 * limit, so a very long text is not walked to its end.
 */
#include "library/ClipText.h"

#include <QCryptographicHash>
#include <QTextBoundaryFinder>
#include <QUrl>

qsizetype ClipText::graphemeCount(const QString& s, qsizetype limit)
{
    // Every character takes at least one UTF-16 unit: a short string needs no walk.
    if (s.size() <= limit)
        return s.size() <= 1 ? s.size() : [&] {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
            qsizetype n = 0;
            while (finder.toNextBoundary() > 0)
                ++n;
            return n;
        }();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype n = 0;
    // With a limit of 3 and ten letters the walk stops at 4, which is enough to tell "too long".
    while (n <= limit && finder.toNextBoundary() > 0)
        ++n;
    return n;
}

QString ClipText::firstGraphemes(const QString& s, qsizetype n)
{
    if (s.size() <= n)
        return s;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype end = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // Negative once the text has run out; `end` then still holds the last boundary found.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return s.left(end);
}

QString ClipText::linkOf(const QString& s)
{
    const QString t = s.trimmed();
    if (t.isEmpty())
        return {};
    for (const QChar c : t)
        if (c.isSpace())
            return {};
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    return t;
}

QString ClipText::hash(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(12).toHex());
}
