#include "platform/ShownPlace.h"

#include "platform/x11/QtXcb.h"

#include <QWidget>

#include <cstdlib>

namespace ShownPlace {

std::optional<QPoint> rootTopLeft(const QWidget* window)
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c || !window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return std::nullopt;
    const xcb_translate_coordinates_cookie_t cookie = xcb_translate_coordinates(c, id, screens.data->root, 0, 0);
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(c, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint pixel(reply->dst_x, reply->dst_y);
    std::free(reply);
    return pixel;
}

} // namespace ShownPlace
