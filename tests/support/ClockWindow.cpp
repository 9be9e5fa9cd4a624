#include "support/ClockWindow.h"

#include "platform/MonotonicClock.h"
#include "support/MediaFixtures.h"

#include <xcb/xcb.h>

#include <vector>

namespace {

constexpr std::int64_t kWrap = std::int64_t(1) << ClockWindow::kBits;

} // namespace

ClockWindow::ClockWindow(QPoint topLeft)
    : m_topLeft(topLeft)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QRect where = rect();
    const xcb_window_t window = xcb_generate_id(c);
    // Placed as asked and above the others, without the window manager's frame.
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(where.x()), int16_t(where.y()),
        uint16_t(where.width()), uint16_t(where.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    xcb_flush(c);
    m_window = window;
    m_painter = std::thread([this, c, screen, window, where] {
        const xcb_pixmap_t canvas = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, canvas, window, uint16_t(where.width()), uint16_t(where.height()));
        const xcb_gcontext_t black = xcb_generate_id(c);
        const xcb_gcontext_t white = xcb_generate_id(c);
        xcb_create_gc(c, black, canvas, XCB_GC_FOREGROUND, &screen->black_pixel);
        xcb_create_gc(c, white, canvas, XCB_GC_FOREGROUND, &screen->white_pixel);
        const xcb_rectangle_t all {0, 0, uint16_t(where.width()), uint16_t(where.height())};
        while (!m_stop.load()) {
            const std::int64_t shown = (MonotonicClock::nowUs() / 1000) % kWrap;
            std::vector<xcb_rectangle_t> ones;
            for (int bit = 0; bit < kBits; ++bit) {
                const bool set = (shown >> bit) & 1;
                const int16_t x = int16_t(bit * kSquare);
                ones.push_back({x, int16_t(set ? 0 : kSquare), uint16_t(kSquare), uint16_t(kSquare)});
            }
            xcb_poly_fill_rectangle(c, canvas, black, 1, &all);
            xcb_poly_fill_rectangle(c, canvas, white, uint32_t(ones.size()), ones.data());
            // The whole value at once.
            xcb_copy_area(c, canvas, window, black, 0, 0, 0, 0, uint16_t(where.width()), uint16_t(where.height()));
            xcb_flush(c);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        xcb_free_gc(c, black);
        xcb_free_gc(c, white);
        xcb_free_pixmap(c, canvas);
        xcb_destroy_window(c, window);
        xcb_flush(c);
        xcb_disconnect(c);
    });
}

ClockWindow::~ClockWindow()
{
    m_stop = true;
    if (m_painter.joinable())
        m_painter.join();
}

std::optional<std::int64_t> ClockWindow::read(const RgbFrame& frame, QRect rect, std::int64_t nearUs)
{
    const auto bright = [&](int x, int y) -> std::optional<bool> {
        const std::vector<int> rgb = frame.at(x, y);
        if (rgb.size() < 3 || rgb[0] < 0)
            return std::nullopt;
        const int level = (rgb[0] + rgb[1] + rgb[2]) / 3;
        if (level > 170)
            return true;
        if (level < 85)
            return false;
        return std::nullopt;
    };
    std::int64_t value = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int x = rect.x() + bit * kSquare + kSquare / 2;
        const auto upper = bright(x, rect.y() + kSquare / 2);
        const auto lower = bright(x, rect.y() + kSquare + kSquare / 2);
        if (!upper || !lower || *upper == *lower)
            return std::nullopt;
        if (*upper)
            value |= std::int64_t(1) << bit;
    }
    // The full time nearest to `nearUs` that shows this value.
    const std::int64_t nearMs = nearUs / 1000;
    std::int64_t delta = (value - nearMs % kWrap + kWrap) % kWrap;
    if (delta >= kWrap / 2)
        delta -= kWrap;
    return (nearMs + delta) * 1000;
}
