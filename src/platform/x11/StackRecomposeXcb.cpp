#include "platform/x11/StackRecomposeXcb.h"

#include "platform/x11/CanvasXcb.h"
#include "platform/x11/WindowListXcb.h"
#include "platform/x11/XcbReply.h"
#include "platform/x11/XcbSession.h"

#include <QSet>

#include <xcb/composite.h>
#include <xcb/render.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

struct TopWindow {
    xcb_window_t id = XCB_WINDOW_NONE;
    QRect outer;
    int border = 0;
    xcb_visualid_t visual = 0;
    bool shown = false; // viewable and able to show pixels
};

std::vector<xcb_rectangle_t> rectanglesOf(const QRegion& region, QPoint offset)
{
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : region) {
        const QRect moved = r.translated(-offset);
        rects.push_back({int16_t(moved.x()), int16_t(moved.y()), uint16_t(moved.width()), uint16_t(moved.height())});
    }
    return rects;
}

void clipTo(xcb_connection_t* c, xcb_render_picture_t picture, const QRegion& region, QPoint offset)
{
    const std::vector<xcb_rectangle_t> rects = rectanglesOf(region, offset);
    xcb_render_set_picture_clip_rectangles(c, picture, 0, 0, uint32_t(rects.size()), rects.data());
}

QList<TopWindow> stack(XcbSession& s)
{
    xcb_connection_t* c = s.connection();
    auto tree = xcbReply(xcb_query_tree_reply, c, xcb_query_tree(c, s.root()));
    QList<TopWindow> result;
    if (!tree)
        return result;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes(static_cast<size_t>(count));
    std::vector<xcb_get_geometry_cookie_t> geometry(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        attributes[size_t(i)] = xcb_get_window_attributes(c, children[i]);
        geometry[size_t(i)] = xcb_get_geometry(c, children[i]);
    }
    for (int i = 0; i < count; ++i) {
        auto a = xcbReply(xcb_get_window_attributes_reply, c, attributes[size_t(i)]);
        auto g = xcbReply(xcb_get_geometry_reply, c, geometry[size_t(i)]);
        TopWindow top;
        top.id = children[i];
        if (a && g) {
            top.border = g->border_width;
            top.outer = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
            top.visual = a->visual;
            top.shown = a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        }
        result.append(top);
    }
    return result;
}

// Whether each of `ours` that covers `at` shows a fully clear pixel there, so that the screen
// shows what lies beneath them (the hole of a dimming veil, the inside of a frame).
bool clearOfOurs(XcbSession& s, const QList<TopWindow>& ours, const QList<QRegion>& shapes, QPoint at)
{
    xcb_connection_t* c = s.connection();
    for (qsizetype i = 0; i < ours.size(); ++i) {
        const TopWindow& w = ours[i];
        if (!shapes[i].contains(at))
            continue;
        const xcb_render_pictformat_t format = s.formatOf(w.visual);
        if (format == XCB_NONE || !s.formatHasAlpha(format))
            return false;
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcbIgnoreErrors(c, xcb_composite_name_window_pixmap_checked(c, w.id, pixmap));
        auto pixel = xcbReply(xcb_get_image_reply, c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, int16_t(at.x() - w.outer.x()),
                int16_t(at.y() - w.outer.y()), 1, 1, ~0u));
        xcbIgnoreErrors(c, xcb_free_pixmap_checked(c, pixmap));
        if (!pixel || pixel->depth != 32 || xcb_get_image_data_length(pixel.get()) < 4)
            return false;
        quint32 value = 0;
        std::memcpy(&value, xcb_get_image_data(pixel.get()), 4);
        if ((value >> 24) != 0)
            return false;
    }
    return true;
}

// The colour the screen shows where no other program's window covers the root: the bare
// desktop of one that publishes no picture of itself (a plain root colour, a compositor's
// fill). Our own windows (`ours`) never hide it: it is read beside them, or where they are
// clear, preferably inside `clip`. None when other windows cover it all.
std::optional<xcb_render_color_t> bareDesktopColour(
    XcbSession& s, const QList<TopWindow>& windows, const QSet<xcb_window_t>& ours, QRect clip)
{
    QRegion bare(s.rootRect());
    QList<TopWindow> ourWindows;
    QList<QRegion> ourShapes;
    QRegion underOurs;
    for (const TopWindow& w : windows) {
        if (!w.shown)
            continue;
        if (!ours.contains(w.id)) {
            bare -= w.outer;
            continue;
        }
        ourWindows.append(w);
        ourShapes.append(StackRecomposeXcb::boundingShape(s, w.id, w.outer, w.border));
        underOurs += ourShapes.last();
    }
    if (bare.isEmpty())
        return std::nullopt;
    std::optional<QPoint> at;
    if (const QRegion open = bare - underOurs; !open.isEmpty()) {
        at = open.begin()->center();
    } else {
        QList<QPoint> candidates;
        for (const QRect& r : bare& clip)
            candidates.append(r.center());
        for (const QRect& r : bare)
            candidates.append(r.center());
        constexpr qsizetype kMostTried = 8;
        for (qsizetype i = 0; i < std::min(candidates.size(), kMostTried) && !at; ++i) {
            if (clearOfOurs(s, ourWindows, ourShapes, candidates[i]))
                at = candidates[i];
        }
    }
    if (!at)
        return std::nullopt;
    xcb_connection_t* c = s.connection();
    auto pixel = xcbReply(xcb_get_image_reply, c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s.root(), int16_t(at->x()), int16_t(at->y()), 1, 1, ~0u));
    if (!pixel || pixel->depth < 24 || xcb_get_image_data_length(pixel.get()) < 4)
        return std::nullopt;
    quint32 value = 0;
    std::memcpy(&value, xcb_get_image_data(pixel.get()), 4);
    const auto channel = [](quint32 byte) { return uint16_t(byte * 0x101); };
    return xcb_render_color_t {
        channel((value >> 16) & 0xff), channel((value >> 8) & 0xff), channel(value & 0xff), 0xffff};
}

// The root's background picture as desktop programs publish it, painted over `area`; without
// one, the bare desktop's colour (black when nothing of it shows).
void paintBackground(XcbSession& s, CanvasXcb& canvas, QRect source, QRect clip, const QList<TopWindow>& windows,
    const QSet<xcb_window_t>& ours)
{
    xcb_connection_t* c = s.connection();
    const xcb_pixmap_t background = StackRecomposeXcb::publishedBackground(s);
    xcb_render_color_t colour {0, 0, 0, 0xffff};
    if (background == XCB_NONE)
        colour = bareDesktopColour(s, windows, ours, clip).value_or(colour);
    const xcb_rectangle_t all {0, 0, uint16_t(source.width()), uint16_t(source.height())};
    xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, canvas.picture(), colour, 1, &all);

    if (background == XCB_NONE)
        return;
    auto rootAttributes = xcbReply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, s.root()));
    if (!rootAttributes)
        return;
    const xcb_render_pictformat_t format = s.formatOf(rootAttributes->visual);
    if (format == XCB_NONE)
        return;
    const uint32_t repeat = XCB_RENDER_REPEAT_NORMAL;
    const xcb_render_picture_t picture = xcb_generate_id(c);
    xcbIgnoreErrors(
        c, xcb_render_create_picture_checked(c, picture, background, format, XCB_RENDER_CP_REPEAT, &repeat));
    xcbIgnoreErrors(c,
        xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, picture, XCB_NONE, canvas.picture(),
            int16_t(source.x()), int16_t(source.y()), 0, 0, 0, 0, uint16_t(source.width()), uint16_t(source.height())));
    xcbIgnoreErrors(c, xcb_render_free_picture_checked(c, picture));
}

std::optional<xcb_pixmap_t> pixmapIn(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property)
{
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    auto reply = xcbReply(xcb_get_property_reply, c, xcb_get_property(c, 0, root, property, XCB_ATOM_PIXMAP, 0, 1));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    const auto pixmap = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
    return pixmap == XCB_NONE ? std::nullopt : std::optional<xcb_pixmap_t>(pixmap);
}

} // namespace

namespace StackRecomposeXcb {

xcb_pixmap_t publishedBackground(XcbSession& s)
{
    xcb_connection_t* c = s.connection();
    std::optional<xcb_pixmap_t> pixmap = pixmapIn(c, s.root(), s.atom(XcbSession::rootPixmap));
    if (!pixmap) {
        static const char name[] = "ESETROOT_PMAP_ID";
        auto atom = xcbReply(xcb_intern_atom_reply, c, xcb_intern_atom(c, 1, uint16_t(sizeof name - 1), name));
        if (atom && atom->atom != XCB_ATOM_NONE)
            pixmap = pixmapIn(c, s.root(), atom->atom);
    }
    if (!pixmap)
        return XCB_NONE;
    // A pixmap of another depth (or one already freed) is no picture of this desktop.
    auto g = xcbReply(xcb_get_geometry_reply, c, xcb_get_geometry(c, *pixmap));
    return g && g->depth == s.rootDepth() ? *pixmap : XCB_NONE;
}

QRegion boundingShape(XcbSession& s, xcb_window_t window, QRect outer, int borderWidth)
{
    if (!s.hasShape())
        return outer;
    xcb_connection_t* c = s.connection();
    auto extents = xcbReply(xcb_shape_query_extents_reply, c, xcb_shape_query_extents(c, window));
    if (!extents || !extents->bounding_shaped)
        return outer;
    auto rects
        = xcbReply(xcb_shape_get_rectangles_reply, c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING));
    if (!rects)
        return outer;
    // Shape rectangles are relative to the window's origin, inside its border.
    const QPoint origin = outer.topLeft() + QPoint(borderWidth, borderWidth);
    QRegion shape;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(rects.get());
    for (int i = 0, n = xcb_shape_get_rectangles_rectangles_length(rects.get()); i < n; ++i)
        shape += QRect(origin.x() + r[i].x, origin.y() + r[i].y, r[i].width, r[i].height);
    return shape & outer;
}

void leaveOut(XcbSession& s, CanvasXcb& canvas, QRect source, QRect clip, const QList<quint32>& excluded)
{
    if (!s.hasComposite() || excluded.isEmpty() || clip.isEmpty())
        return;
    xcb_connection_t* c = s.connection();

    const QSet<xcb_window_t> left = WindowListXcb::topLevelsOf(s, excluded);
    const QList<TopWindow> windows = stack(s);
    QRegion covered;
    for (const TopWindow& w : windows) {
        if (w.shown && left.contains(w.id))
            covered += w.outer;
    }
    covered &= clip;
    if (covered.isEmpty())
        return;
    s.ensureRedirected();

    clipTo(c, canvas.picture(), covered, source.topLeft());
    paintBackground(s, canvas, source, clip, windows, left);
    for (const TopWindow& w : windows) {
        if (!w.shown || left.contains(w.id) || !covered.intersects(w.outer))
            continue;
        const xcb_render_pictformat_t format = s.formatOf(w.visual);
        if (format == XCB_NONE)
            continue;
        const QRegion visible = boundingShape(s, w.id, w.outer, w.border) & covered;
        if (visible.isEmpty())
            continue;
        const bool shaped = visible != (covered & w.outer);
        if (shaped)
            clipTo(c, canvas.picture(), visible, source.topLeft());
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        const xcb_render_picture_t picture = xcb_generate_id(c);
        xcbIgnoreErrors(c, xcb_composite_name_window_pixmap_checked(c, w.id, pixmap));
        xcbIgnoreErrors(c, xcb_render_create_picture_checked(c, picture, pixmap, format, 0, nullptr));
        const uint8_t op = s.formatHasAlpha(format) ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC;
        xcbIgnoreErrors(c,
            xcb_render_composite_checked(c, op, picture, XCB_NONE, canvas.picture(), 0, 0, 0, 0,
                int16_t(w.outer.x() - source.x()), int16_t(w.outer.y() - source.y()), uint16_t(w.outer.width()),
                uint16_t(w.outer.height())));
        xcbIgnoreErrors(c, xcb_render_free_picture_checked(c, picture));
        xcbIgnoreErrors(c, xcb_free_pixmap_checked(c, pixmap));
        if (shaped)
            clipTo(c, canvas.picture(), covered, source.topLeft());
    }
    const uint32_t noClip = XCB_NONE;
    xcb_render_change_picture(c, canvas.picture(), XCB_RENDER_CP_CLIP_MASK, &noClip);
}

} // namespace StackRecomposeXcb
