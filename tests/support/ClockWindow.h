#pragma once

#include <QPoint>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

struct RgbFrame;

// Another program's window on the test's X server that shows the MonotonicClock time in
// milliseconds as squares, redrawn every 2 ms on a connection and thread of its own (so a busy
// main thread does not hold it back): the upper row the low 24 bits of the time, white for
// one, the lower row their complement. Each redraw reaches the window in one request, so a
// picture never catches half of one. A recorded picture of it tells when it was taken.
class ClockWindow {
public:
    static constexpr int kBits = 24;
    static constexpr int kSquare = 16;

    explicit ClockWindow(QPoint topLeft);
    ~ClockWindow();
    ClockWindow(const ClockWindow&) = delete;
    ClockWindow& operator=(const ClockWindow&) = delete;

    bool isShown() const { return m_window != 0; }
    // Where it lies on the root window.
    QRect rect() const { return {m_topLeft, QSize(kBits * kSquare, 2 * kSquare)}; }

    // The time shown in `frame` (whose pixels are the root's, 1:1) at `rect`, the full
    // MonotonicClock microseconds nearest to `nearUs`; none when the squares do not read as a
    // value and its complement.
    static std::optional<std::int64_t> read(const RgbFrame& frame, QRect rect, std::int64_t nearUs);

private:
    QPoint m_topLeft;
    std::uint32_t m_window = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_painter;
};
