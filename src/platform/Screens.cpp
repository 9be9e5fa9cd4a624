#include "platform/Screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <cmath>
#include <limits>

namespace {

constexpr const char* kLayoutVariable = "QUOBIX_TEST_SCREENS";

// Qt keeps a screen's native top-left corner as its logical one and scales only the size.
QRect nativeFrameOf(const QRect& frame, double scale)
{
    return QRect(frame.topLeft(), QSize(qRound(frame.width() * scale), qRound(frame.height() * scale)));
}

bool toInt(const QString& text, int& out)
{
    bool ok = false;
    out = text.toInt(&ok);
    return ok;
}

// One "x,y,w,h[,ax,ay,aw,ah][@scale]" entry; false when any part is malformed.
bool parseEntry(const QString& entry, int index, ScreenInfo& out)
{
    // Captures 1-4: the frame; 5-8: the available area; 9: the scale.
    static const QRegularExpression pattern(QStringLiteral(R"(^(-?[0-9]+),(-?[0-9]+),([0-9]+),([0-9]+))"
                                                           R"((?:,(-?[0-9]+),(-?[0-9]+),([0-9]+),([0-9]+))?)"
                                                           R"((?:@([0-9]+(?:\.[0-9]+)?))?$)"));
    const QRegularExpressionMatch match = pattern.match(entry);
    if (!match.hasMatch())
        return false;

    int v[8] = {};
    const bool hasAvailable = match.hasCaptured(5);
    for (int i = 0; i < (hasAvailable ? 8 : 4); ++i) {
        if (!toInt(match.captured(i + 1), v[i]))
            return false;
    }
    // Edges past the int range are as malformed as missing numbers.
    for (int i = 0; i < (hasAvailable ? 8 : 4); i += 4) {
        if (qint64(v[i]) + v[i + 2] > std::numeric_limits<int>::max()
            || qint64(v[i + 1]) + v[i + 3] > std::numeric_limits<int>::max())
            return false;
    }
    const QRect frame(v[0], v[1], v[2], v[3]);
    const QRect available = hasAvailable ? QRect(v[4], v[5], v[6], v[7]) : frame;
    if (frame.isEmpty() || available.isEmpty() || !frame.contains(available))
        return false;

    double scale = 1;
    if (match.hasCaptured(9)) {
        bool ok = false;
        scale = match.captured(9).toDouble(&ok);
        if (!ok || !std::isfinite(scale) || scale <= 0)
            return false;
    }
    out.name = QStringLiteral("TEST-%1").arg(index + 1);
    out.frame = frame;
    out.available = available;
    out.scale = scale;
    out.nativeFrame = nativeFrameOf(frame, scale);
    return true;
}

// The layout described by the test variable; nullopt when it is unset or malformed.
std::optional<QList<ScreenInfo>> testLayout()
{
    const QString value = qEnvironmentVariable(kLayoutVariable).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    if (value == QLatin1String("none"))
        return QList<ScreenInfo> {};

    QList<ScreenInfo> screens;
    const QStringList entries = value.split(QLatin1Char(';'));
    for (int i = 0; i < entries.size(); ++i) {
        ScreenInfo info;
        if (!parseEntry(entries[i], i, info)) {
            static QString reported;
            if (reported != value) {
                reported = value;
                qWarning("%s is malformed (\"%s\"); using the real screens", kLayoutVariable, qPrintable(value));
            }
            return std::nullopt;
        }
        screens.append(info);
    }
    return screens;
}

ScreenInfo describe(const QScreen* screen)
{
    const double scale = screen->devicePixelRatio();
    return ScreenInfo {screen->name(), screen->geometry(), screen->availableGeometry(), scale,
        nativeFrameOf(screen->geometry(), scale)};
}

} // namespace

namespace Screens {

QList<ScreenInfo> all()
{
    if (auto layout = testLayout())
        return *layout;

    QList<ScreenInfo> screens;
    if (!qGuiApp)
        return screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.append(describe(primary));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            screens.append(describe(screen));
    }
    return screens;
}

std::optional<ScreenInfo> primary()
{
    const QList<ScreenInfo> screens = all();
    if (screens.isEmpty())
        return std::nullopt;
    return screens.first();
}

std::optional<ScreenInfo> underCursor()
{
    const QList<ScreenInfo> screens = all();
    if (screens.isEmpty())
        return std::nullopt;
    const QPoint pointer = cursorPos();
    for (const ScreenInfo& screen : screens) {
        if (screen.frame.contains(pointer))
            return screen;
    }
    return screens.first();
}

QPoint cursorPos()
{
    return QCursor::pos();
}

} // namespace Screens
