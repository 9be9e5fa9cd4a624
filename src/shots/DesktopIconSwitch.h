#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Shows and hides the icons a desktop draws, through that desktop's own setting, changed
// live with its settings tool. The desktop is named as in XDG_CURRENT_DESKTOP (a
// colon-separated list, first match wins): Xfce (xfconf-query), Cinnamon and MATE
// (gsettings), GNOME (the desktop-icons extension ding@rastersoft.com, switched on and off
// with gnome-extensions). Other desktops, and GNOME without that extension installed, draw no
// icons: they are never hidden and switching does nothing.
//
// Hiding gives back how the desktop drew its icons (Xfce's style, Nemo's layout) for the
// caller to keep (the unregistered preference "icons.earlier"); showing puts that back. Reads
// no preference itself. Blocks the calling thread while a tool runs, at most `timeoutMs` per
// tool: call it off the main thread.
class DesktopIconSwitch {
public:
    enum class Desktop { None, Xfce, Cinnamon, Mate, Gnome };

    // Where the settings tools are: names looked up in PATH, or absolute paths.
    struct Tools {
        QString xfconfQuery = QStringLiteral("xfconf-query");
        QString gsettings = QStringLiteral("gsettings");
        QString gnomeExtensions = QStringLiteral("gnome-extensions");
    };

    static constexpr int defaultTimeoutMs = 3000;

    explicit DesktopIconSwitch(const QString& currentDesktop);
    DesktopIconSwitch(const QString& currentDesktop, Tools tools, int timeoutMs);

    static Desktop desktopFrom(const QString& currentDesktop);
    Desktop desktop() const { return m_desktop; }

    // Whether the icons are hidden now. A tool that fails, is missing or hangs counts as a
    // setting that is not stored: the icons are shown.
    bool hidden() const;
    struct Toggled {
        bool hidden = false; // as read back after the switch
        QString earlier;     // what to keep for the next showing
    };
    // Flips the setting; `earlier` is what the last hiding kept. Failures of the tool are
    // otherwise ignored.
    Toggled toggle(const QString& earlier = {}) const;

private:
    struct Reading {
        bool drawsIcons = false; // false: nothing to hide on this desktop
        bool hidden = false;
        QString earlier;        // Xfce's style or Nemo's layout as it stands, when it was read
        bool hasLayout = false; // Nemo reads "desktop-layout" (else only the old key)
    };
    Reading read() const;
    // Stores `hide`; gives what to keep for the next showing.
    QString write(bool hide, const Reading& now, const QString& earlier) const;
    bool run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr) const;

    Desktop m_desktop;
    Tools m_tools;
    int m_timeoutMs;
};
