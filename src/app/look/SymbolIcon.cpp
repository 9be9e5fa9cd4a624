#include "app/look/SymbolIcon.h"

#include "app/look/DrawnIcon.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

// The icon set is compiled into the core library; a static library's resources must be
// registered by hand, or the linker may drop them.
static void registerResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)registered;
}

namespace {

QString path(const QString& name)
{
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

} // namespace

namespace SymbolIcon {

bool exists(const QString& name)
{
    registerResources();
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && QFile::exists(path(name));
}

QIcon make(const QString& name)
{
    if (!exists(name))
        return {};
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray source = file.readAll();
    return DrawnIcon::make(QSizeF(18, 18), [source](QPainter& painter, QIcon::Mode mode) {
        const QPalette palette = QApplication::palette("QMenu");
        const QColor ink = palette.color(
            mode == QIcon::Active || mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::WindowText);
        // The drawings are black line art; the tray menu has no tinting, so recolour here.
        QByteArray tinted = source;
        tinted.replace("#000", ink.name().toLatin1());
        QSvgRenderer renderer(tinted);
        renderer.render(&painter, QRectF(1, 1, 16, 16));
    });
}

} // namespace SymbolIcon
