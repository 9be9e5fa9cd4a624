#include "shots/DesktopIconSwitch.h"

#include "platform/ToolProcess.h"
#include "shots/DesktopIconValue.h"

namespace {

const QString kDingExtension = QStringLiteral("ding@rastersoft.com");
// Xfce's icon style: 0 draws none, 2 draws files and launchers.
constexpr int kXfceNoIcons = 0;
constexpr int kXfceFileIcons = 2;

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

std::optional<DesktopIconSwitch::Command> DesktopIconSwitch::readCommand() const
{
    switch (m_desktop) {
    case Desktop::Xfce:
        return Command {m_tools.xfconfQuery,
            {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
                QStringLiteral("/desktop-icons/style")}};
    case Desktop::Cinnamon:
        return Command {m_tools.gsettings,
            {QStringLiteral("get"), QStringLiteral("org.nemo.desktop"), QStringLiteral("show-desktop-icons")}};
    case Desktop::Mate:
        return Command {m_tools.gsettings,
            {QStringLiteral("get"), QStringLiteral("org.mate.background"), QStringLiteral("show-desktop-icons")}};
    case Desktop::Gnome:
        return Command {m_tools.gnomeExtensions, {QStringLiteral("list"), QStringLiteral("--enabled")}};
    case Desktop::None:
        break;
    }
    return std::nullopt;
}

std::optional<DesktopIconSwitch::Command> DesktopIconSwitch::writeCommand(bool hide) const
{
    const QString shown = hide ? QStringLiteral("false") : QStringLiteral("true");
    switch (m_desktop) {
    case Desktop::Xfce:
        return Command {m_tools.xfconfQuery,
            {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
                QStringLiteral("/desktop-icons/style"), QStringLiteral("-n"), QStringLiteral("-t"),
                QStringLiteral("int"), QStringLiteral("-s"), QString::number(hide ? kXfceNoIcons : kXfceFileIcons)}};
    case Desktop::Cinnamon:
        return Command {m_tools.gsettings,
            {QStringLiteral("set"), QStringLiteral("org.nemo.desktop"), QStringLiteral("show-desktop-icons"), shown}};
    case Desktop::Mate:
        return Command {m_tools.gsettings,
            {QStringLiteral("set"), QStringLiteral("org.mate.background"), QStringLiteral("show-desktop-icons"),
                shown}};
    case Desktop::Gnome:
        return Command {
            m_tools.gnomeExtensions, {hide ? QStringLiteral("disable") : QStringLiteral("enable"), kDingExtension}};
    case Desktop::None:
        break;
    }
    return std::nullopt;
}

bool DesktopIconSwitch::hidden() const
{
    const auto command = readCommand();
    if (!command)
        return false;
    const ToolProcess::Outcome outcome = ToolProcess::run(command->program, command->arguments, m_timeoutMs);
    if (!outcome.succeeded())
        return false;
    if (m_desktop == Desktop::Gnome) {
        // The extension draws the icons: they are hidden when it is not among the enabled ones.
        const QStringList enabled = QString::fromUtf8(outcome.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        bool isEnabled = false;
        for (const QString& line : enabled)
            isEnabled = isEnabled || line.trimmed() == kDingExtension;
        return DesktopIconValue::meansHidden(isEnabled);
    }
    return DesktopIconValue::meansHidden(DesktopIconValue::fromToolOutput(outcome.out));
}

void DesktopIconSwitch::toggle() const
{
    const auto command = writeCommand(!hidden());
    if (command)
        ToolProcess::run(command->program, command->arguments, m_timeoutMs);
}
