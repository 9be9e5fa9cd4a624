// The least a Qt program can do to be in the tray: an application object and one icon with a
// one-item menu, nothing else. bench/startup.sh starts it beside Quobix and Flameshot: its time
// to the tray is the floor that the toolkit, the loader and the tray host set on this machine.
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPixmap picture(22, 22);
    picture.fill(Qt::darkGray);
    QSystemTrayIcon icon {QIcon(picture)};
    QMenu menu;
    menu.addAction(QStringLiteral("Выйти"), &app, &QApplication::quit);
    icon.setContextMenu(&menu);
    icon.show();
    return app.exec();
}
