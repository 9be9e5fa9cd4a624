#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <optional>

class QMenu;
class QSystemTrayIcon;

// The application's icon in the tray (the system tray of the desktop, XEmbed or
// StatusNotifier, through Qt). A left click opens the menu too, as a menu-bar item would.
// Main thread only.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    virtual void setIcon(const QIcon& icon);
    virtual void setToolTip(const QString& text);
    // nullptr detaches the menu: clicks then only emit `clicked`.
    virtual void setMenu(QMenu* menu);
    virtual QMenu* menu() const;
    virtual void setVisible(bool visible);
    virtual bool isVisible() const;

    // Whether a tray host runs on this desktop; without one the icon cannot be seen.
    static bool isHostAvailable();
    // The colour in which icons should draw themselves on this tray: the host's own wish when it
    // states one, else black on a light desktop and white on a dark one.
    static QColor iconInk();

Q_SIGNALS:
    void clicked();

private:
    // The foreground colour the tray host asks its icons to use, when a host runs and states
    // one. Defined by the backend.
    static std::optional<QColor> hostInk();
    // Sends what was asked of the tray host (to dock or undock the icon) now, not when the
    // event loop next runs. Defined by the backend.
    static void sendToHost();

    QSystemTrayIcon* tray = nullptr;
    QPointer<QMenu> attached;
    bool visible = false;
};
