#include "platform/StatusItem.h"

#include "platform/Appearance.h"

#include <QMenu>
#include <QSystemTrayIcon>

StatusItem::StatusItem(QObject* parent)
    : QObject(parent)
    , tray(new QSystemTrayIcon(this))
{
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
            return;
        Q_EMIT clicked();
        // Trays show the context menu on a right click only; a left click opens it here too.
        if (attached)
            attached->popup(QCursor::pos());
    });
}

StatusItem::~StatusItem() = default;

void StatusItem::setIcon(const QIcon& icon)
{
    tray->setIcon(icon);
}

void StatusItem::setToolTip(const QString& text)
{
    tray->setToolTip(text);
}

void StatusItem::setMenu(QMenu* menu)
{
    attached = menu;
    tray->setContextMenu(menu);
}

QMenu* StatusItem::menu() const
{
    return attached;
}

void StatusItem::setVisible(bool isShown)
{
    visible = isShown;
    tray->setVisible(isShown);
    sendToHost();
}

bool StatusItem::isVisible() const
{
    return visible;
}

bool StatusItem::isHostAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QColor StatusItem::iconInk()
{
    if (const std::optional<QColor> wished = hostInk())
        return *wished;
    return Appearance::isDark() ? QColor(Qt::white) : QColor(Qt::black);
}
