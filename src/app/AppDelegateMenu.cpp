// The tray item's look and its menu.
#include "app/AppDelegate.h"

#include "platform/StatusItem.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A plain coral disc on a rounded tile: the application's mark until the brand artwork.
QIcon plainMark()
{
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64, 84, 128}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), side * 0.22, side * 0.22);
        painter.fillPath(tile, QColor(0x26, 0x26, 0x2b));
        painter.setBrush(QColor(0xff, 0x6b, 0x5a));
        painter.setPen(Qt::NoPen);
        const double r = side * 0.28;
        painter.drawEllipse(QPointF(side / 2.0, side / 2.0), r, r);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

void AppDelegate::buildMenu()
{
    const QIcon mark = plainMark();
    QApplication::setWindowIcon(mark);
    statusItem->setIcon(mark);
    statusItem->setToolTip(QStringLiteral("Quobix"));

    menu = std::make_unique<QMenu>();
    QAction* quit = menu->addAction(QStringLiteral("Выйти"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    statusItem->setMenu(menu.get());
}
