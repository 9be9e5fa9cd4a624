// The link finder behind LinkBar::links. Linux has no system link detector, so links are
// found here: addresses with a scheme, and bare host names whose last label is a known
// top-level domain (so "main.cpp" or "v1.2" are no links, while "habr.com" is).
#include "shots/LinkBar.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Generic top-level domains people write without a scheme; every two-letter country code
// counts as well, and the Cyrillic ones.
const QSet<QString>& genericDomains()
{
    static const QSet<QString> domains {u"com"_s, u"org"_s, u"net"_s, u"info"_s, u"biz"_s, u"edu"_s, u"gov"_s, u"mil"_s,
        u"int"_s, u"app"_s, u"dev"_s, u"io"_s, u"ai"_s, u"xyz"_s, u"online"_s, u"site"_s, u"store"_s, u"shop"_s,
        u"tech"_s, u"pro"_s, u"blog"_s, u"cloud"_s, u"name"_s, u"mobi"_s, u"travel"_s, u"media"_s, u"news"_s, u"live"_s,
        u"page"_s, u"wiki"_s, u"club"_s, u"art"_s, u"space"_s, u"website"_s, u"рф"_s, u"рус"_s, u"москва"_s, u"дети"_s,
        u"онлайн"_s, u"сайт"_s, u"орг"_s, u"укр"_s, u"бел"_s, u"қаз"_s, u"срб"_s};
    return domains;
}

bool isKnownDomain(const QString& label)
{
    const QString lower = label.toLower();
    if (lower.size() == 2 && lower.at(0).isLetter() && lower.at(0).unicode() < 128 && lower.at(1).unicode() < 128)
        return true;
    return genericDomains().contains(lower);
}

// Punctuation that ends a sentence around a link rather than the link itself. A closing
// bracket stays when the link opened it ("…/wiki/Foo_(bar)").
QString trimmedTail(QString link)
{
    static const QString closers = u".,;:!?'\"»“”’…"_s;
    while (!link.isEmpty()) {
        const QChar last = link.back();
        if (closers.contains(last)) {
            link.chop(1);
            continue;
        }
        const auto unbalanced
            = [&](QChar open, QChar close) { return last == close && link.count(close) > link.count(open); };
        if (unbalanced(u'(', u')') || unbalanced(u'[', u']') || unbalanced(u'{', u'}')) {
            link.chop(1);
            continue;
        }
        break;
    }
    return link;
}

struct Match {
    qsizetype start = 0;
    qsizetype end = 0;
    QUrl url;
};

// "scheme://rest": the scheme is checked afterwards, so "ftp://…" is consumed and dropped.
const QRegularExpression& schemePattern()
{
    static const QRegularExpression pattern(u"(?<![\\p{L}\\p{N}+.-])([a-z][a-z0-9+.-]*)://[^\\s<>\"«»]+"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// A host name of at least two labels, an optional port and an optional path, not glued to a
// word, an e-mail's "@" or a longer dotted name.
const QRegularExpression& hostPattern()
{
    static const QRegularExpression pattern(
        u"(?<![\\p{L}\\p{N}@._/-])((?:[\\p{L}\\p{N}](?:[\\p{L}\\p{N}-]{0,61}[\\p{L}\\p{N}])?\\.)+"
        "(\\p{L}{2,63}))(?::\\d{1,5})?(?:[/?#][^\\s<>\"«»]*)?(?![\\p{L}\\p{N}@_-])"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

namespace LinkBar {

QList<QUrl> links(const QString& text)
{
    std::vector<Match> matches;
    for (auto it = schemePattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        const QString scheme = found.captured(1).toLower();
        const QString link = trimmedTail(found.captured(0));
        Match match {found.capturedStart(0), found.capturedStart(0) + link.size(), QUrl()};
        if (scheme == u"http"_s || scheme == u"https"_s)
            match.url = QUrl(link, QUrl::TolerantMode);
        matches.push_back(match);
    }
    for (auto it = hostPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        const qsizetype start = found.capturedStart(0);
        const bool inside = std::any_of(
            matches.begin(), matches.end(), [&](const Match& m) { return start >= m.start && start < m.end; });
        // An e-mail's host never starts here: the pattern refuses a host right after "@".
        if (inside || !isKnownDomain(found.captured(2)))
            continue;
        const QString link = trimmedTail(found.captured(0));
        matches.push_back({start, start + link.size(), QUrl(u"http://"_s + link, QUrl::TolerantMode)});
    }
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.start < b.start; });

    QList<QUrl> kept;
    QSet<QString> seen;
    for (const Match& match : matches) {
        if (!match.url.isValid() || match.url.host().isEmpty())
            continue;
        const QString scheme = match.url.scheme().toLower();
        if (scheme != u"http"_s && scheme != u"https"_s)
            continue;
        const QString address = match.url.toString(QUrl::FullyEncoded);
        if (seen.contains(address))
            continue;
        seen.insert(address);
        kept.append(match.url);
    }
    return kept;
}

} // namespace LinkBar
