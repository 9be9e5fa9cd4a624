#include "platform/StatusItem.h"

#include "platform/x11/QtXcb.h"
#include "platform/x11/XcbReply.h"

#include <QString>

// _NET_SYSTEM_TRAY_COLORS on the owner of the tray selection.
std::optional<QColor> StatusItem::hostInk()
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c)
        return std::nullopt;
    const xcb_atom_t selection
        = QtXcb::atom(c, QByteArray("_NET_SYSTEM_TRAY_S") + QByteArray::number(QtXcb::screenNumber()), true);
    const xcb_atom_t colors = QtXcb::atom(c, "_NET_SYSTEM_TRAY_COLORS", true);
    if (selection == XCB_ATOM_NONE || colors == XCB_ATOM_NONE)
        return std::nullopt;
    const auto owner = xcbReply(xcb_get_selection_owner_reply, c, xcb_get_selection_owner(c, selection));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    // Twelve CARD32 values: red, green, blue of the foreground, then of the error, warning
    // and success colours, each 0–65535.
    const auto reply
        = xcbReply(xcb_get_property_reply, c, xcb_get_property(c, 0, owner->owner, colors, XCB_ATOM_CARDINAL, 0, 12));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 12)
        return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    QColor color;
    color.setRgbF(values[0] / 65535.0f, values[1] / 65535.0f, values[2] / 65535.0f);
    return color;
}
