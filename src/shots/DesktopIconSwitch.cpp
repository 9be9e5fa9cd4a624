/*
 * Translates between each desktop's own icon setting and one common Reading. read() asks the
 * desktop's tool and fills the Reading, write() stores the opposite state in the form that desktop
 * expects, and toggle() runs read, write and read again. The object itself remembers nothing
 * between calls: how the icons were drawn before hiding travels out through the result and comes
 * back in as `earlier`.
 */
#include "shots/DesktopIconSwitch.h"

#include "platform/ToolProcess.h"
#include "shots/DesktopIconValue.h"

namespace {

using namespace Qt::StringLiterals;

const QString kDingExtension = u"ding@rastersoft.com"_s;
// Xfce's icon style: 0 draws none, 1 draws minimised windows, 2 files and launchers.
constexpr int kXfceNoIcons = 0;
constexpr int kXfceFileIcons = 2;
// Nemo's "desktop-layout": the first field says whether the primary screen shows icons.
const QString kNemoHidden = u"false::false"_s;
const QString kNemoShown = u"true::false"_s;

const QStringList kXfceStyle {u"-c"_s, u"xfce4-desktop"_s, u"-p"_s, u"/desktop-icons/style"_s};

// gsettings prints a string value as a quoted GVariant: 'true::false'.
QString unquoted(const QByteArray& output)
{
    // Trimming comes first, since the tool's closing newline would hide the end quote. The length
    // test keeps a lone quote from counting as both the opening and the closing one.
    QString text = QString::fromUtf8(output).trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
        text = text.mid(1, text.size() - 2);
    return text;
}

QString quoted(QString text)
{
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // for a quote would itself be doubled and the quote would end the string early.
    text.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s);
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

bool layoutHides(const QString& layout)
{
    // Only the first field counts: "false::true" is hidden, "true::false" is not. Empty text has
    // no "false" in front and so reads as shown.
    return layout.section(u"::"_s, 0, 0).trimmed() == QLatin1String("false");
}

} // namespace

DesktopIconSwitch::DesktopIconSwitch(const QString& currentDesktop)
    : DesktopIconSwitch(currentDesktop, Tools(), defaultTimeoutMs)
{
}

DesktopIconSwitch::DesktopIconSwitch(const QString& currentDesktop, Tools tools, int timeoutMs)
    : m_desktop(desktopFrom(currentDesktop))
    , m_tools(std::move(tools))
    , m_timeoutMs(timeoutMs)
{
}

DesktopIconSwitch::Desktop DesktopIconSwitch::desktopFrom(const QString& currentDesktop)
{
    // Whole names are compared, without regard to case: "ubuntu:GNOME" passes over "ubuntu" and
    // gives Gnome. An empty string gives None.
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& raw : names) {
        const QString name = raw.trimmed().toLower();
        if (name == QLatin1String("xfce"))
            return Desktop::Xfce;
        if (name == QLatin1String("x-cinnamon") || name == QLatin1String("cinnamon"))
            return Desktop::Cinnamon;
        if (name == QLatin1String("mate"))
            return Desktop::Mate;
        if (name == QLatin1String("gnome"))
            return Desktop::Gnome;
    }
    return Desktop::None;
}

bool DesktopIconSwitch::run(const QString& program, const QStringList& arguments, QByteArray* out) const
{
    const ToolProcess::Outcome outcome = ToolProcess::run(program, arguments, m_timeoutMs);
    if (out)
        *out = outcome.out;
    return outcome.succeeded();
}

DesktopIconSwitch::Reading DesktopIconSwitch::read() const
{
    Reading now;
    QByteArray out;
    switch (m_desktop) {
    case Desktop::None:
        break;
    case Desktop::Xfce:
        now.drawsIcons = true;
        // When the query fails, `hidden` stays false and `earlier` empty, so a toggle then tries
        // to hide and the caller's kept style survives.
        if (run(m_tools.xfconfQuery, kXfceStyle, &out)) {
            const QVariant style = DesktopIconValue::fromToolOutput(out);
            now.hidden = DesktopIconValue::meansHidden(style);
            now.earlier = style.toString();
        }
        break;
    case Desktop::Cinnamon:
        now.drawsIcons = true;
        if (run(m_tools.gsettings, {u"get"_s, u"org.nemo.desktop"_s, u"desktop-layout"_s}, &out)) {
            now.hasLayout = true;
            now.earlier = unquoted(out);
            now.hidden = layoutHides(now.earlier);
        } else if (run(m_tools.gsettings, {u"get"_s, u"org.nemo.desktop"_s, u"show-desktop-icons"_s}, &out)) {
            // A Nemo older than the layout key.
            now.hidden = DesktopIconValue::meansHidden(DesktopIconValue::fromToolOutput(out));
        }
        break;
    case Desktop::Mate:
        now.drawsIcons = true;
        if (run(m_tools.gsettings, {u"get"_s, u"org.mate.background"_s, u"show-desktop-icons"_s}, &out))
            now.hidden = DesktopIconValue::meansHidden(DesktopIconValue::fromToolOutput(out));
        break;
    case Desktop::Gnome: {
        // The extension draws the icons: without it installed there are none to hide; installed
        // and not enabled, they are hidden.
        const auto listed = [&](const QStringList& arguments) {
            // Three answers are possible: nothing when the tool failed, otherwise whether a line
            // is exactly the extension's name. The callers below need to tell a failure from an
            // absence.
            QByteArray list;
            if (!run(m_tools.gnomeExtensions, arguments, &list))
                return std::optional<bool>();
            for (const QByteArray& line : list.split('\n')) {
                if (QString::fromUtf8(line).trimmed() == kDingExtension)
                    return std::optional<bool>(true);
            }
            return std::optional<bool>(false);
        };
        const std::optional<bool> installed = listed({u"list"_s});
        if (!installed || !*installed)
            break;
        now.drawsIcons = true;
        const std::optional<bool> enabled = listed({u"list"_s, u"--enabled"_s});
        // A failed second query leaves the icons counted as shown; only a list that was read and
        // lacks the extension means hidden.
        now.hidden = enabled && !*enabled;
        break;
    }
    }
    return now;
}

QString DesktopIconSwitch::write(bool hide, const Reading& now, const QString& earlier) const
{
    QString keep = earlier;
    switch (m_desktop) {
    case Desktop::None:
        break;
    case Desktop::Xfce: {
        int style = kXfceNoIcons;
        if (hide) {
            // Only a style that draws icons is worth keeping. From style 1, hiding keeps "1" and
            // writes 0; the next toggle reads 0, gets "1" back as `earlier` and writes 1. Without
            // a kept "1", showing falls back to style 2.
            if (now.earlier == QLatin1String("1") || now.earlier == QLatin1String("2"))
                keep = now.earlier;
        } else {
            style = earlier == QLatin1String("1") ? 1 : kXfceFileIcons;
        }
        // The -n and -t options let xfconf-query create the property, with its type, where it has
        // never been stored.
        run(m_tools.xfconfQuery,
            kXfceStyle + QStringList {u"-n"_s, u"-t"_s, u"int"_s, u"-s"_s, QString::number(style)});
        break;
    }
    case Desktop::Cinnamon: {
        if (now.hasLayout) {
            QString layout = kNemoHidden;
            if (hide) {
                if (!now.earlier.isEmpty() && !layoutHides(now.earlier))
                    keep = now.earlier;
            } else {
                // `earlier` comes from the caller and may be empty or hold another desktop's
                // value, such as "2"; anything that does not begin with "true::" is replaced by
                // the default layout, so showing does show.
                layout = earlier.startsWith(QLatin1String("true::")) ? earlier : kNemoShown;
            }
            run(m_tools.gsettings, {u"set"_s, u"org.nemo.desktop"_s, u"desktop-layout"_s, quoted(layout)});
        }
        // The old key, for a Nemo that reads only that one.
        run(m_tools.gsettings,
            {u"set"_s, u"org.nemo.desktop"_s, u"show-desktop-icons"_s, hide ? u"false"_s : u"true"_s});
        break;
    }
    case Desktop::Mate:
        run(m_tools.gsettings,
            {u"set"_s, u"org.mate.background"_s, u"show-desktop-icons"_s, hide ? u"false"_s : u"true"_s});
        break;
    case Desktop::Gnome:
        run(m_tools.gnomeExtensions, {hide ? u"disable"_s : u"enable"_s, kDingExtension});
        break;
    }
    return keep;
}

bool DesktopIconSwitch::hidden() const
{
    return read().hidden;
}

// The state is read back rather than assumed, so a write that failed reports the unchanged state.
// Cinnamon and GNOME can need five tool runs in one call, about 15 seconds at the default timeout
// if each one hangs. Where no icons are drawn, nothing is written and `earlier` is returned
// untouched.
DesktopIconSwitch::Toggled DesktopIconSwitch::toggle(const QString& earlier) const
{
    const Reading now = read();
    if (!now.drawsIcons)
        return {false, earlier};
    const QString keep = write(!now.hidden, now, earlier);
    return {read().hidden, keep};
}
