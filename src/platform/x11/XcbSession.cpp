#include "platform/x11/XcbSession.h"

#include "platform/x11/XcbReply.h"

#include <QByteArray>
#include <QList>

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cstring>

namespace {

xcb_screen_t* screenOf(xcb_connection_t* c, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
        if (i == number)
            return it.data;
    }
    return nullptr;
}

bool present(xcb_connection_t* c, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present;
}

} // namespace

XcbSession* XcbSession::get()
{
    // Opened once; a server that was not there at first use is not asked again.
    static XcbSession* session = []() -> XcbSession* {
        int screenNumber = 0;
        xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
        if (!c || xcb_connection_has_error(c)) {
            if (c)
                xcb_disconnect(c);
            return nullptr;
        }
        return new XcbSession(c, screenNumber);
    }();
    return session;
}

XcbSession::XcbSession(xcb_connection_t* connection, int screenNumber)
    : c(connection)
{
    if (xcb_screen_t* screen = screenOf(c, screenNumber)) {
        rootWindow = screen->root;
        rootBounds = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        depth = screen->root_depth;
    }

    // Extensions: the versions are asked for all at once, then collected.
    xcb_prefetch_extension_data(c, &xcb_shm_id);
    xcb_prefetch_extension_data(c, &xcb_composite_id);
    xcb_prefetch_extension_data(c, &xcb_xfixes_id);
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    xcb_prefetch_extension_data(c, &xcb_shape_id);
    xcb_prefetch_extension_data(c, &xcb_render_id);
    const bool hasShmExtension = present(c, &xcb_shm_id);
    const bool hasCompositeExtension = present(c, &xcb_composite_id);
    const bool hasXfixesExtension = present(c, &xcb_xfixes_id);
    const bool hasRandrExtension = present(c, &xcb_randr_id);
    shape = present(c, &xcb_shape_id);
    const bool hasRenderExtension = present(c, &xcb_render_id);

    xcb_shm_query_version_cookie_t shmCookie {};
    xcb_composite_query_version_cookie_t compositeCookie {};
    xcb_xfixes_query_version_cookie_t xfixesCookie {};
    xcb_randr_query_version_cookie_t randrCookie {};
    if (hasShmExtension)
        shmCookie = xcb_shm_query_version(c);
    if (hasCompositeExtension)
        compositeCookie = xcb_composite_query_version(c, 0, 4);
    if (hasXfixesExtension)
        xfixesCookie = xcb_xfixes_query_version(c, 4, 0);
    if (hasRandrExtension)
        randrCookie = xcb_randr_query_version(c, 1, 5);
    xcb_render_query_version_cookie_t renderCookie {};
    xcb_render_query_pict_formats_cookie_t formatsCookie {};
    if (hasRenderExtension) {
        renderCookie = xcb_render_query_version(c, 0, 11);
        formatsCookie = xcb_render_query_pict_formats(c);
    }

    // In the order of XcbSession::Atom; the compositing manager's selection comes last.
    static const char* const atomNames[] = {"_NET_CLIENT_LIST_STACKING", "_NET_CURRENT_DESKTOP", "_NET_WM_DESKTOP",
        "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_BELOW", "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
        "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
        "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DND", "_NET_FRAME_EXTENTS", "_NET_WM_NAME", "UTF8_STRING",
        "_XROOTPMAP_ID", "_ICC_PROFILE"};
    static_assert(sizeof(atomNames) / sizeof(atomNames[0]) == compositorSelection);
    const QByteArray compositorName = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    QList<xcb_intern_atom_cookie_t> cookies;
    for (const char* name : atomNames)
        cookies.append(xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name));
    cookies.append(xcb_intern_atom(c, 0, static_cast<uint16_t>(compositorName.size()), compositorName.constData()));
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        auto reply = xcbReply(xcb_intern_atom_reply, c, cookies[i]);
        names[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    if (hasShmExtension) {
        // Shared memory needs a server on this machine; the version answer alone does not
        // tell, so the first grab falls back to reading through the socket when attaching
        // a segment fails.
        auto reply = xcbReply(xcb_shm_query_version_reply, c, shmCookie);
        shm = static_cast<bool>(reply);
        sharedPixmaps = reply && reply->shared_pixmaps && reply->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
    }
    if (hasCompositeExtension) {
        auto reply = xcbReply(xcb_composite_query_version_reply, c, compositeCookie);
        composite = reply && (reply->major_version > 0 || reply->minor_version >= 2);
    }
    if (hasXfixesExtension) {
        auto reply = xcbReply(xcb_xfixes_query_version_reply, c, xfixesCookie);
        xfixes = reply && reply->major_version >= 1;
    }
    if (hasRandrExtension) {
        auto reply = xcbReply(xcb_randr_query_version_reply, c, randrCookie);
        randrMonitors = reply && (reply->major_version > 1 || (reply->major_version == 1 && reply->minor_version >= 5));
    }
    if (hasRenderExtension) {
        auto version = xcbReply(xcb_render_query_version_reply, c, renderCookie);
        auto formats = xcbReply(xcb_render_query_pict_formats_reply, c, formatsCookie);
        if (version && formats)
            readFormats(formats.get());
    }
    if (argb32 != XCB_NONE && rootWindow != XCB_WINDOW_NONE) {
        const xcb_render_pictformat_t rootFormat = formatOf(screenOf(c, screenNumber)->root_visual);
        if (rootFormat != XCB_NONE) {
            const uint32_t includeInferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
            rootPicture = xcb_generate_id(c);
            if (!xcbSucceeded(c,
                    xcb_render_create_picture_checked(
                        c, rootPicture, rootWindow, rootFormat, XCB_RENDER_CP_SUBWINDOW_MODE, &includeInferiors)))
                rootPicture = XCB_NONE;
        }
    }
}

void XcbSession::readFormats(const xcb_render_query_pict_formats_reply_t* formats)
{
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats); it.rem; xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t* f = it.data;
        if (f->type != XCB_RENDER_PICT_TYPE_DIRECT)
            continue;
        if (f->direct.alpha_mask != 0)
            alphaFormats.append(f->id);
        if (f->depth == 32 && f->direct.alpha_mask == 0xff && f->direct.alpha_shift == 24 && f->direct.red_mask == 0xff
            && f->direct.red_shift == 16 && f->direct.green_mask == 0xff && f->direct.green_shift == 8
            && f->direct.blue_mask == 0xff && f->direct.blue_shift == 0)
            argb32 = f->id;
    }
    for (auto screen = xcb_render_query_pict_formats_screens_iterator(formats); screen.rem;
         xcb_render_pictscreen_next(&screen)) {
        for (auto depth = xcb_render_pictscreen_depths_iterator(screen.data); depth.rem;
             xcb_render_pictdepth_next(&depth)) {
            for (auto visual = xcb_render_pictdepth_visuals_iterator(depth.data); visual.rem;
                 xcb_render_pictvisual_next(&visual))
                visualFormats.insert(visual.data->visual, visual.data->format);
        }
    }
}

void XcbSession::sync() const
{
    xcbReply(xcb_get_input_focus_reply, c, xcb_get_input_focus(c));
}

bool XcbSession::isAlive() const
{
    return xcb_connection_has_error(c) == 0;
}

bool XcbSession::compositorRunning() const
{
    if (names[compositorSelection] == XCB_ATOM_NONE)
        return false;
    auto owner = xcbReply(xcb_get_selection_owner_reply, c, xcb_get_selection_owner(c, names[compositorSelection]));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool XcbSession::ensureRedirected()
{
    if (!composite)
        return false;
    std::lock_guard lock(redirectMutex);
    if (redirectedByUs)
        return true;
    if (compositorRunning())
        return true;
    // Automatic redirection lives as long as this connection; a compositing manager that
    // starts later adds its own manual redirection on top.
    redirectedByUs
        = xcbSucceeded(c, xcb_composite_redirect_subwindows_checked(c, rootWindow, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    return redirectedByUs;
}
