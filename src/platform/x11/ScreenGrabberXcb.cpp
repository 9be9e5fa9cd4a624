#include "platform/x11/ScreenGrabberXcb.h"

#include "platform/x11/CanvasXcb.h"
#include "platform/x11/ShmPoolXcb.h"
#include "platform/x11/StackRecomposeXcb.h"
#include "platform/x11/WindowListXcb.h"
#include "platform/x11/XcbReply.h"
#include "platform/x11/XcbSession.h"

#include <QColorSpace>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>

#include <xcb/composite.h>
#include <xcb/render.h>
#include <xcb/xfixes.h>

#include <mutex>
#include <vector>

namespace {

GrabError noServer()
{
    return GrabError {QStringLiteral("no connection to the X server")};
}

// The session when it can draw: an X server with Render.
XcbSession* drawingSession(GrabError& error)
{
    XcbSession* s = XcbSession::get();
    if (!s || !s->isAlive()) {
        error = noServer();
        return nullptr;
    }
    if (!s->hasRender() || s->screenPicture() == XCB_NONE) {
        error = GrabError {QStringLiteral("the X server lacks the RENDER extension")};
        return nullptr;
    }
    return s;
}

// The colour space the root window declares (_ICC_PROFILE), else sRGB. The last profile is
// kept, since it rarely changes.
class ScreenProfile {
public:
    explicit ScreenProfile(XcbSession& s)
        : session(s)
        , cookie(xcb_get_property(s.connection(), 0, s.root(), s.atom(XcbSession::iccProfile),
              XCB_GET_PROPERTY_TYPE_ANY, 0, 16 * 1024 * 1024))
    {
    }
    ~ScreenProfile()
    {
        if (!taken)
            xcb_discard_reply(session.connection(), cookie.sequence);
    }

    QColorSpace take()
    {
        taken = true;
        auto reply = xcbReply(xcb_get_property_reply, session.connection(), cookie);
        QByteArray profile;
        if (reply && reply->format == 8)
            profile = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                xcb_get_property_value_length(reply.get()));
        static std::mutex mutex;
        static QByteArray lastProfile;
        static QColorSpace lastSpace(QColorSpace::SRgb);
        std::lock_guard lock(mutex);
        if (profile != lastProfile) {
            const QColorSpace declared = QColorSpace::fromIccProfile(profile);
            lastSpace = declared.isValid() ? declared : QColorSpace(QColorSpace::SRgb);
            lastProfile = profile;
        }
        return lastSpace;
    }

private:
    XcbSession& session;
    xcb_get_property_cookie_t cookie;
    bool taken = false;
};

// The pointer's image over `image`, which shows the root from `origin` on.
void paintCursor(XcbSession& s, QImage& image, QPoint origin)
{
    if (!s.hasCursorImage())
        return;
    xcb_connection_t* c = s.connection();
    auto reply = xcbReply(xcb_xfixes_get_cursor_image_reply, c, xcb_xfixes_get_cursor_image(c));
    if (!reply || reply->width == 0 || reply->height == 0)
        return;
    if (xcb_xfixes_get_cursor_image_cursor_image_length(reply.get()) < int(reply->width) * int(reply->height))
        return;
    // XFixes hands the cursor over as premultiplied ARGB, one 32-bit value per pixel.
    const QImage cursor(reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(reply.get())),
        reply->width, reply->height, reply->width * 4, QImage::Format_ARGB32_Premultiplied);
    const QPoint at(reply->x - reply->xhot - origin.x(), reply->y - reply->yhot - origin.y());
    if (!QRect(at, cursor.size()).intersects(image.rect()))
        return;
    QPainter painter(&image);
    painter.drawImage(at, cursor);
}

// This process's windows taken off the screen for one grab where the desktop publishes no
// picture of itself, and put back when the grab is done. Without that picture nothing can be
// painted where they cover the bare root: X keeps no pixels of the root's background.
class OffScreen {
public:
    OffScreen(XcbSession& s, const QList<quint32>& windows, QRect clip)
        : session(s)
    {
        if (windows.isEmpty() || StackRecomposeXcb::publishedBackground(s) != XCB_NONE)
            return;
        xcb_connection_t* c = s.connection();
        std::vector<xcb_window_t> frames;
        for (quint32 id : windows) {
            const xcb_window_t top = WindowListXcb::topLevel(s, id);
            if (top == XCB_WINDOW_NONE)
                continue;
            auto a = xcbReply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, top));
            auto g = xcbReply(xcb_get_geometry_reply, c, xcb_get_geometry(c, top));
            if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            const QRect outer(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
            if (!outer.intersects(clip))
                continue;
            unmapped.push_back(id);
            frames.push_back(top);
            // A window manager forgets a withdrawn window's state (kept above) and desktop (every
            // desktop); it reads both again from the properties when the window comes back.
            states.push_back(values(c, id, s.atom(XcbSession::wmState), XCB_ATOM_ATOM));
            desktops.push_back(values(c, id, s.atom(XcbSession::wmDesktop), XCB_ATOM_CARDINAL));
        }
        if (unmapped.empty())
            return;
        for (xcb_window_t id : unmapped)
            xcb_unmap_window(c, id);
        xcb_flush(c);
        // A window manager takes its frame away in answer; the grab waits for that, then (with a
        // compositing manager) for the screen to be repainted without them.
        QElapsedTimer waited;
        waited.start();
        const auto anyShown = [&] {
            for (xcb_window_t frame : frames) {
                auto a = xcbReply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, frame));
                if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
                    return true;
            }
            return false;
        };
        while (anyShown() && waited.elapsed() < kFrameWaitMs)
            QThread::msleep(2);
        if (s.compositorRunning())
            QThread::msleep(kRepaintMs);
        s.sync();
    }
    ~OffScreen()
    {
        if (unmapped.empty())
            return;
        xcb_connection_t* c = session.connection();
        for (std::size_t i = 0; i < unmapped.size(); ++i) {
            if (!states[i].isEmpty())
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, unmapped[i], session.atom(XcbSession::wmState),
                    XCB_ATOM_ATOM, 32, uint32_t(states[i].size()), states[i].constData());
            if (!desktops[i].isEmpty())
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, unmapped[i], session.atom(XcbSession::wmDesktop),
                    XCB_ATOM_CARDINAL, 32, uint32_t(desktops[i].size()), desktops[i].constData());
            xcb_map_window(c, unmapped[i]);
        }
        xcb_flush(c);
    }
    OffScreen(const OffScreen&) = delete;
    OffScreen& operator=(const OffScreen&) = delete;

private:
    static constexpr int kFrameWaitMs = 500;
    // A compositing manager repaints damage at its next frame.
    static constexpr int kRepaintMs = 50;

    // A 32-bit property's values; empty when it is not set.
    static QList<quint32> values(xcb_connection_t* c, xcb_window_t id, xcb_atom_t property, xcb_atom_t type)
    {
        QList<quint32> result;
        auto reply = xcbReply(xcb_get_property_reply, c, xcb_get_property(c, 0, id, property, type, 0, 64));
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
            for (int i = 0, n = xcb_get_property_value_length(reply.get()) / 4; i < n; ++i)
                result.append(data[i]);
        }
        return result;
    }

    XcbSession& session;
    std::vector<xcb_window_t> unmapped;
    std::vector<QList<quint32>> states;   // _NET_WM_STATE of each, as it was
    std::vector<QList<quint32>> desktops; // _NET_WM_DESKTOP of each, as it was
};

} // namespace

ScreenGrabberXcb& ScreenGrabberXcb::instance()
{
    // Never destroyed: images handed out may outlive every static object.
    static ScreenGrabberXcb* grabber = new ScreenGrabberXcb;
    return *grabber;
}

ScreenGrabber& ScreenGrabber::native()
{
    return ScreenGrabberXcb::instance();
}

ScreenGrabberXcb::ScreenGrabberXcb()
{
    if (XcbSession* s = XcbSession::get()) {
        pool = std::make_shared<ShmPoolXcb>(s->connection());
        // Redirecting now, long before the first window is left out of a shot, gives every
        // window time to paint its covered parts into its off-screen pixmap.
        s->ensureRedirected();
    }
}

SnapshotResult ScreenGrabberXcb::snapshot(const SnapshotScope& scope)
{
    XcbSession* s = XcbSession::get();
    if (!s || !s->isAlive())
        return noServer();
    return WindowListXcb::snapshot(*s, scope);
}

GrabResult ScreenGrabberXcb::grabArea(const AreaGrab& request)
{
    GrabError error;
    XcbSession* s = drawingSession(error);
    if (!s)
        return error;
    const QRect source = request.source;
    if (source.isEmpty())
        return GrabError {QStringLiteral("an empty area was asked for")};
    xcb_connection_t* c = s->connection();
    ScreenProfile profile(*s);

    // X refuses to read past the root window, and a display's pixels end at its edge.
    const QRect clip = source & request.display & s->rootRect();
    const OffScreen offScreen(*s, request.hideable, clip);
    CanvasXcb canvas(*s, pool, source.size());
    if (canvas.picture() != XCB_NONE) {
        if (clip != source) {
            const xcb_render_color_t transparent {0, 0, 0, 0};
            const xcb_rectangle_t all {0, 0, uint16_t(source.width()), uint16_t(source.height())};
            canvas.mustSucceed(
                xcb_render_fill_rectangles_checked(c, XCB_RENDER_PICT_OP_SRC, canvas.picture(), transparent, 1, &all));
        }
        if (!clip.isEmpty()) {
            const QPoint to = clip.topLeft() - source.topLeft();
            canvas.mustSucceed(xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, s->screenPicture(), XCB_NONE,
                canvas.picture(), int16_t(clip.x()), int16_t(clip.y()), 0, 0, int16_t(to.x()), int16_t(to.y()),
                uint16_t(clip.width()), uint16_t(clip.height())));
            StackRecomposeXcb::leaveOut(*s, canvas, source, clip, request.excluded);
        }
    }
    auto finished = canvas.finish();
    if (auto* failure = std::get_if<GrabError>(&finished))
        return *failure;
    QImage image = std::get<QImage>(std::move(finished));
    if (request.withCursor)
        paintCursor(*s, image, source.topLeft());
    image.setColorSpace(profile.take());
    return image;
}

GrabResult ScreenGrabberXcb::grabWindow(quint32 window)
{
    WindowGrabResult grabbed = grabWindowImage(window, false);
    if (auto* error = std::get_if<GrabError>(&grabbed))
        return *error;
    return std::get<WindowPicture>(std::move(grabbed)).image;
}

WindowGrabResult ScreenGrabberXcb::grabWindowPlaced(quint32 window, bool withCursor)
{
    return grabWindowImage(window, withCursor);
}

WindowGrabResult ScreenGrabberXcb::grabWindowImage(quint32 window, bool withCursor)
{
    GrabError error;
    XcbSession* s = drawingSession(error);
    if (!s)
        return error;
    xcb_connection_t* c = s->connection();
    s->ensureRedirected();
    const xcb_window_t top = WindowListXcb::topLevel(*s, window);
    if (top == XCB_WINDOW_NONE)
        return GrabError {QStringLiteral("the window is gone")};
    ScreenProfile profile(*s);
    const auto attributesCookie = xcb_get_window_attributes(c, top);
    const auto geometryCookie = xcb_get_geometry(c, top);
    auto attributes = xcbReply(xcb_get_window_attributes_reply, c, attributesCookie);
    auto geometry = xcbReply(xcb_get_geometry_reply, c, geometryCookie);
    if (!attributes || !geometry)
        return GrabError {QStringLiteral("the window is gone")};
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
        return GrabError {QStringLiteral("the window is not on screen")};
    const xcb_render_pictformat_t format = s->formatOf(attributes->visual);
    if (format == XCB_NONE)
        return GrabError {QStringLiteral("the window's pixel format is unknown")};

    const int border = geometry->border_width;
    const QRect outer(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    // The window's own pixmap holds all of it, also what other windows cover. Without one
    // (no Composite), the window itself gives what is visible of it.
    xcb_drawable_t drawable = xcb_generate_id(c);
    bool ownPixmap = s->hasComposite() && xcbSucceeded(c, xcb_composite_name_window_pixmap_checked(c, top, drawable));
    if (!ownPixmap)
        drawable = top;

    CanvasXcb canvas(*s, pool, outer.size());
    if (canvas.picture() != XCB_NONE) {
        const QRegion shape = StackRecomposeXcb::boundingShape(*s, top, outer, border);
        if (shape != QRegion(outer)) {
            const xcb_render_color_t transparent {0, 0, 0, 0};
            const xcb_rectangle_t all {0, 0, uint16_t(outer.width()), uint16_t(outer.height())};
            canvas.mustSucceed(
                xcb_render_fill_rectangles_checked(c, XCB_RENDER_PICT_OP_SRC, canvas.picture(), transparent, 1, &all));
            std::vector<xcb_rectangle_t> rects;
            for (const QRect& r : shape.translated(-outer.topLeft()))
                rects.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
            xcb_render_set_picture_clip_rectangles(c, canvas.picture(), 0, 0, uint32_t(rects.size()), rects.data());
        }
        const uint32_t includeInferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
        const xcb_render_picture_t picture = xcb_generate_id(c);
        canvas.mustSucceed(xcb_render_create_picture_checked(
            c, picture, drawable, format, ownPixmap ? 0 : XCB_RENDER_CP_SUBWINDOW_MODE, &includeInferiors));
        canvas.mustSucceed(xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, picture, XCB_NONE, canvas.picture(),
            0, 0, 0, 0, 0, 0, uint16_t(outer.width()), uint16_t(outer.height())));
        xcbIgnoreErrors(c, xcb_render_free_picture_checked(c, picture));
    }
    if (ownPixmap)
        xcbIgnoreErrors(c, xcb_free_pixmap_checked(c, drawable));
    auto finished = canvas.finish();
    if (auto* failure = std::get_if<GrabError>(&finished))
        return *failure;
    QImage image = std::get<QImage>(std::move(finished));
    // The top level is a child of the root (the window manager's frame, else the window), so
    // its position is in root pixels.
    if (withCursor)
        paintCursor(*s, image, outer.topLeft());
    image.setColorSpace(profile.take());
    return WindowPicture {std::move(image), outer.topLeft()};
}
