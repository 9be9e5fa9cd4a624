#include "platform/Overlay.h"

#include "platform/x11/QtXcb.h"
#include "platform/x11/XcbReply.h"

#include <QString>

namespace Overlay {

// Whether the compositing-manager selection _NET_WM_CM_S<n> of our X screen has an owner.
bool hasCompositor()
{
    xcb_connection_t* c = QtXcb::connection();
    // A compositing manager announces itself by owning this selection (EWMH, "Compositing
    // managers").
    const xcb_atom_t selection
        = QtXcb::atom(c, QByteArray("_NET_WM_CM_S") + QByteArray::number(QtXcb::screenNumber()), true);
    if (selection == XCB_ATOM_NONE)
        return false;
    const auto owner = xcbReply(xcb_get_selection_owner_reply, c, xcb_get_selection_owner(c, selection));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace Overlay
