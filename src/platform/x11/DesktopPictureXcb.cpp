#include "platform/DesktopPicture.h"

#include "platform/x11/CanvasXcb.h"
#include "platform/x11/XcbReply.h"
#include "platform/x11/XcbSession.h"

#include <xcb/render.h>

#include <cstring>
#include <optional>

namespace {

std::optional<xcb_pixmap_t> pixmapIn(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property)
{
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    auto reply = xcbReply(xcb_get_property_reply, c, xcb_get_property(c, 0, root, property, XCB_ATOM_PIXMAP, 0, 1));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    const auto pixmap = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
    if (pixmap == XCB_NONE)
        return std::nullopt;
    return pixmap;
}

xcb_atom_t internedAtom(xcb_connection_t* c, const char* name)
{
    auto reply = xcbReply(xcb_intern_atom_reply, c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

namespace DesktopPicture {

QImage image(const QRect& rootArea)
{
    XcbSession* s = XcbSession::get();
    if (!s || !s->hasRender())
        return {};
    xcb_connection_t* c = s->connection();

    std::optional<xcb_pixmap_t> pixmap = pixmapIn(c, s->root(), s->atom(XcbSession::rootPixmap));
    if (!pixmap)
        pixmap = pixmapIn(c, s->root(), internedAtom(c, "ESETROOT_PMAP_ID"));
    if (!pixmap)
        return {};

    // The pixmap is laid out like the root window and drawn with the root window's visual;
    // one of another depth is not a picture of the desktop.
    auto geometry = xcbReply(xcb_get_geometry_reply, c, xcb_get_geometry(c, *pixmap));
    auto rootAttributes = xcbReply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, s->root()));
    if (!geometry || !rootAttributes || geometry->depth != s->rootDepth())
        return {};
    const xcb_render_pictformat_t format = s->formatOf(rootAttributes->visual);
    const QRect area = rootArea.intersected(QRect(0, 0, geometry->width, geometry->height));
    if (format == XCB_NONE || area.isEmpty())
        return {};

    CanvasXcb canvas(*s, nullptr, area.size());
    if (canvas.picture() == XCB_NONE)
        return {};
    const xcb_render_picture_t source = xcb_generate_id(c);
    canvas.mustSucceed(xcb_render_create_picture_checked(c, source, *pixmap, format, 0, nullptr));
    canvas.mustSucceed(xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, source, XCB_NONE, canvas.picture(),
        int16_t(area.x()), int16_t(area.y()), 0, 0, 0, 0, uint16_t(area.width()), uint16_t(area.height())));
    xcbIgnoreErrors(c, xcb_render_free_picture_checked(c, source));
    auto pixels = canvas.finish();
    if (!std::holds_alternative<QImage>(pixels))
        return {};
    // A picture without alpha arrives with every pixel opaque.
    return std::get<QImage>(pixels).convertToFormat(QImage::Format_RGB32);
}

} // namespace DesktopPicture
