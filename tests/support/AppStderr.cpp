#include "support/AppStderr.h"

#include <QRegularExpression>

namespace {

// Known noise, each with why it is harmless here.
const QList<QRegularExpression>& knownNoise()
{
    static const QList<QRegularExpression> patterns {
        // The private session bus of the test desktop may not raise its file limit as non-root.
        QRegularExpression(QStringLiteral("^dbus-daemon\\[\\d+\\]: .*Failed to set fd limit")),
        // A window of another client went away between our query and the X server's answer;
        // Qt's xcb plugin reports the error that every such race gives.
        QRegularExpression(QStringLiteral("^qt\\.qpa\\.xcb: QXcbConnection: XCB error: 3 \\(BadWindow\\)")),
        // Qt Multimedia names the FFmpeg backend it loads, once; Qt 6.4's FFmpeg plugin also
        // prints a stray debugging line when it first lists the codecs.
        QRegularExpression(QStringLiteral("^qt\\.multimedia\\.ffmpeg")),
        QRegularExpression(QStringLiteral("^>>>> listing codecs$")),
        // FFmpeg's Vorbis decoder, inside Qt Multimedia, on the freedesktop theme's .oga sounds:
        // the first packet's pre-skip has no time stamp to adjust. The sound plays whole.
        QRegularExpression(
            QStringLiteral("^\\[vorbis @ 0x[0-9a-f]+\\] Could not update timestamps for discarded samples\\.$")),
        // A tray host that embeds the icon late makes Qt retry; the icon shows once it is there.
        QRegularExpression(QStringLiteral("^QSystemTrayIcon::setVisible: No Icon set")),
    };
    return patterns;
}

} // namespace

QStringList unexpectedWarnings(const QByteArray& err)
{
    QStringList unexpected;
    for (const QString& line : QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool known = false;
        for (const QRegularExpression& pattern : knownNoise())
            known = known || pattern.match(line).hasMatch();
        if (!known)
            unexpected << line;
    }
    return unexpected;
}
