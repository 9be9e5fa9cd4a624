#include "XTools.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

namespace XTools {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QTest::qWait(10);
    }
    return true;
}

bool drag(QPoint from, QPoint to)
{
    const auto arg = [](int value) { return QString::number(value); };
    if (!xdotool({QStringLiteral("mousemove"), arg(from.x()), arg(from.y())}))
        return false;
    QTest::qWait(100);
    if (!xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    for (int step = 1; step <= 5; ++step) {
        const QPoint at = from + (to - from) * step / 5;
        xdotool({QStringLiteral("mousemove"), arg(at.x()), arg(at.y())});
        QTest::qWait(40);
    }
    QTest::qWait(100);
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

bool dragAndDrop(QPoint from, QPoint to)
{
    const auto arg = [](int value) { return QString::number(value); };
    const auto moveTo = [&](QPoint at) { return xdotool({QStringLiteral("mousemove"), arg(at.x()), arg(at.y())}); };
    const auto dragging = [] {
        xcb_connection_t* c = connection();
        if (!c)
            return false;
        Reply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "XdndSelection"), nullptr), &std::free);
        if (!atom)
            return false;
        Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), &std::free);
        return owner && owner->owner != XCB_NONE;
    };
    if (!moveTo(from))
        return false;
    QTest::qWait(100);
    if (!xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    // Past the distance that starts a drag, then on only once the drag has begun.
    for (int step = 1; step <= 2; ++step) {
        moveTo(from + (to - from) * step / 10);
        QTest::qWait(40);
    }
    const bool begun = waitUntil(dragging, 5000);
    for (int step = 3; step <= 10; ++step) {
        moveTo(from + (to - from) * step / 10);
        QTest::qWait(40);
    }
    // Rest over the target, nudged once, so it is asked and has answered before the drop.
    QTest::qWait(200);
    moveTo(to + QPoint(1, 1));
    QTest::qWait(200);
    moveTo(to);
    QTest::qWait(200);
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}) && begun;
}

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool movePointer(QPoint global)
{
    QCursor::setPos(global);
    return waitUntil([&] { return QCursor::pos() == global; }, 2000);
}

QColor screenPixel(QPoint global)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage image = screen->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

WindowState windowState(WId window)
{
    WindowState state;
    xcb_connection_t* c = connection();
    if (!c)
        return state;
    const auto id = static_cast<xcb_window_t>(window);
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr), &std::free);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr), &std::free);
    if (!attributes || !geometry)
        return state;
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), nullptr),
        &std::free);
    state.exists = true;
    state.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    state.overrideRedirect = attributes->override_redirect != 0;
    if (origin)
        state.rootGeometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    return state;
}

QList<WId> windowsOfClass(const QString& instance)
{
    xcb_connection_t* c = connection();
    if (!c)
        return {};
    const QByteArray wanted = instance.toLatin1();
    QList<WId> found;
    QList<xcb_window_t> pending {xcb_setup_roots_iterator(xcb_get_setup(c)).data->root};
    while (!pending.isEmpty()) {
        const xcb_window_t window = pending.takeFirst();
        Reply<xcb_get_property_reply_t> wmClass(
            xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr),
            &std::free);
        if (wmClass && wmClass->format == 8) {
            const QByteArray value(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                xcb_get_property_value_length(wmClass.get()));
            if (value.split('\0').value(0) == wanted)
                found << window;
        }
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            pending << children[i];
    }
    return found;
}

WId parentOf(WId window)
{
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, static_cast<xcb_window_t>(window)), nullptr), &std::free);
    return tree ? tree->parent : 0;
}

WId rootWindow()
{
    xcb_connection_t* c = connection();
    return c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data->root : 0;
}

bool askWindowManagerToClose(WId window)
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    const char name[] = "_NET_CLOSE_WINDOW";
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr), &std::free);
    if (!atom)
        return false;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = atom->atom;
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2; // from a pager: the user's own request
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_void_cookie_t sent
        = xcb_send_event_checked(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char*>(&message));
    Reply<xcb_generic_error_t> error(xcb_request_check(c, sent), &std::free);
    return !error;
}

std::optional<std::uint32_t> cardinal(WId window, const char* property)
{
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(property)), property), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    Reply<xcb_get_property_reply_t> value(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window), atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(value.get()));
}

bool switchDesktop(int index)
{
    if (!xdotool({QStringLiteral("set_desktop"), QString::number(index)}))
        return false;
    return waitUntil([index] { return cardinal(rootWindow(), "_NET_CURRENT_DESKTOP") == std::uint32_t(index); });
}

WId inputFocus()
{
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    return focus ? focus->focus : 0;
}

QList<WindowState> shownAppWindows(const std::function<bool(WId, const WindowState&)>& wanted)
{
    QList<WindowState> found;
    for (const WId id : windowsOfClass(QStringLiteral("quobix"))) {
        const WindowState state = windowState(id);
        if (state.exists && state.viewable && wanted(id, state))
            found << state;
    }
    return found;
}

QRect trayIconOfApp(int timeoutMs)
{
    // The tray host takes the icon into its own window.
    const auto embeddedIcon = [](WId id, const WindowState& state) {
        const WId parent = parentOf(id);
        return parent != 0 && parent != rootWindow() && state.rootGeometry.width() <= 64
            && state.rootGeometry.height() <= 64;
    };
    if (!waitUntil([&] { return !shownAppWindows(embeddedIcon).isEmpty(); }, timeoutMs))
        return QRect();
    return shownAppWindows(embeddedIcon).first().rootGeometry;
}

QRect openMenuOfApp(int timeoutMs)
{
    const auto openMenu
        = [](WId, const WindowState& state) { return state.overrideRedirect && state.rootGeometry.height() > 300; };
    if (!waitUntil([&] { return !shownAppWindows(openMenu).isEmpty(); }, timeoutMs))
        return QRect();
    return shownAppWindows(openMenu).first().rootGeometry;
}

} // namespace XTools
