#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Shows and hides the icons a desktop draws, through that desktop's own setting, changed
// live with its settings tool. The desktop is named as in XDG_CURRENT_DESKTOP (a
// colon-separated list, first match wins): Xfce (xfconf-query), Cinnamon and MATE
// (gsettings), GNOME (the desktop-icons extension ding@rastersoft.com, switched on and off
// with gnome-extensions). Other desktops draw no icons: they are never hidden and switching
// does nothing. Blocks the calling thread while a tool runs, at most `timeoutMs` per tool.
class DesktopIconSwitch {
public:
    enum class Desktop { None, Xfce, Cinnamon, Mate, Gnome };

    // Where the settings tools are: names looked up in PATH, or absolute paths.
    struct Tools {
        QString xfconfQuery = QStringLiteral("xfconf-query");
        QString gsettings = QStringLiteral("gsettings");
        QString gnomeExtensions = QStringLiteral("gnome-extensions");
    };

    // One run of a tool.
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };

    static constexpr int defaultTimeoutMs = 3000;

    explicit DesktopIconSwitch(const QString& currentDesktop);
    DesktopIconSwitch(const QString& currentDesktop, Tools tools, int timeoutMs);

    static Desktop desktopFrom(const QString& currentDesktop);
    Desktop desktop() const { return m_desktop; }

    // Whether the icons are hidden now. A tool that fails, is missing or hangs counts as a
    // setting that is not stored: the icons are shown.
    bool hidden() const;
    // Flips the setting; failures of the tool are ignored.
    void toggle() const;

    // The command that reads the setting, and the one that stores `hide`; none where the
    // desktop has no icons.
    std::optional<Command> readCommand() const;
    std::optional<Command> writeCommand(bool hide) const;

private:
    Desktop m_desktop;
    Tools m_tools;
    int m_timeoutMs;
};
