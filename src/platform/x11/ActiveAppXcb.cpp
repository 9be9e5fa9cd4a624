#include "platform/ActiveApp.h"

#include "platform/DesktopEntries.h"
#include "platform/x11/QtXcb.h"
#include "platform/x11/XcbReply.h"

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <cstring>

namespace {

// The value of a property of `window` as bytes; empty when absent.
QByteArray property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t longs = 1024)
{
    if (name == XCB_ATOM_NONE)
        return {};
    const auto reply = xcbReply(xcb_get_property_reply, c, xcb_get_property(c, 0, window, name, type, 0, longs));
    if (!reply || reply->format == 0)
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < QtXcb::screenNumber() && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

std::optional<ActiveApp> ActiveApp::current()
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = rootOf(c);
    const QByteArray active = property(c, root, QtXcb::atom(c, "_NET_ACTIVE_WINDOW", true), XCB_ATOM_WINDOW, 1);
    if (active.size() < 4)
        return std::nullopt;
    xcb_window_t window = 0;
    std::memcpy(&window, active.constData(), sizeof window);
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;

    const xcb_atom_t utf8 = QtXcb::atom(c, "UTF8_STRING", true);
    ActiveApp app;
    for (const char* name : {"_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE"}) {
        const QString id = QString::fromUtf8(property(c, window, QtXcb::atom(c, name, true), utf8)).trimmed();
        if (id.isEmpty())
            continue;
        const std::optional<DesktopEntries::Entry> entry = DesktopEntries::byId(id);
        QString bare = id.section(QLatin1Char('/'), -1);
        if (bare.endsWith(QLatin1String(".desktop")))
            bare.chop(8);
        app.id = entry ? entry->id : bare;
        if (entry && !entry->name.isEmpty())
            app.name = entry->name;
        return app;
    }
    // WM_CLASS: instance name, a zero byte, class name, a zero byte.
    const QList<QByteArray> wmClass = property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    const QString instance = wmClass.size() > 0 ? QString::fromLocal8Bit(wmClass.at(0)) : QString();
    const QString className = wmClass.size() > 1 ? QString::fromLocal8Bit(wmClass.at(1)) : QString();
    if (const std::optional<DesktopEntries::Entry> entry = DesktopEntries::byWindowClass(instance, className)) {
        app.id = entry->id;
        if (!entry->name.isEmpty())
            app.name = entry->name;
    }
    return app;
}
