#include "platform/x11/OverlayXcb.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The screen number of the display Qt opened: Qt connects to $DISPLAY, and the number after
// the dot picks the screen (0 when absent).
int screenNumber()
{
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        return 0;
    std::free(host);
    return screen;
}

} // namespace

namespace OverlayXcb {

bool compositorRunning()
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    // A compositing manager announces itself by owning this selection (EWMH, "Compositing
    // managers").
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber());
    const auto atomCookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData());
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(c, atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const auto ownerCookie = xcb_get_selection_owner(c, atom->atom);
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(c, ownerCookie, nullptr), &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace OverlayXcb
