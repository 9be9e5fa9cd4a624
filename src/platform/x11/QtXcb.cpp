#include "platform/x11/QtXcb.h"

#include "platform/x11/XcbReply.h"

#include <QGuiApplication>

namespace QtXcb {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

int screenNumber()
{
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        return 0;
    const std::unique_ptr<char, XcbFree> hostName(host);
    return screen;
}

xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name, bool onlyIfExists)
{
    if (!c)
        return XCB_ATOM_NONE;
    const auto reply = xcbReply(xcb_intern_atom_reply, c,
        xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<uint16_t>(name.size()), name.constData()));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace QtXcb
