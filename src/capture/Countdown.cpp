/*
 * Counts down by a chain of single waits, each tied to the object in m_task, so deleting that
 * object cancels whatever wait is pending. A run first stops the previous one, then shows the
 * overlay and enters step, which re-arms itself until the last number has had its second. Then end
 * takes the overlay away, waits briefly and calls the continuation.
 */
#include "capture/Countdown.h"

#include "capture/CountdownView.h"
#include "platform/SleepAwareDelay.h"

#include <QPropertyAnimation>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr auto kStep = 1000ms;
constexpr auto kSettle = 80ms;
constexpr int kFadeInMs = 150;
constexpr double kHalf = CountdownView::side / 2.0;

} // namespace

Countdown::Countdown() = default;

Countdown::~Countdown()
{
    stop();
}

QRect Countdown::placement(const QRect& screenFrame, std::optional<QPointF> center)
{
    const QRectF frame(screenFrame);
    const QPointF wanted = center.value_or(frame.center());
    // A frame narrower than the circle pins the centre to the frame's middle.
    const double minX = frame.left() + kHalf;
    const double maxX = std::max(minX, frame.right() - kHalf);
    const double minY = frame.top() + kHalf;
    const double maxY = std::max(minY, frame.bottom() - kHalf);
    // For a 1920 × 1080 frame at the origin, a wanted centre of (10, 500) becomes (80, 500), so
    // the overlay's top-left is (0, 420). std::clamp requires its low bound not to exceed the high
    // one, which the std::max calls guarantee.
    const double x = std::clamp(wanted.x(), minX, maxX);
    const double y = std::clamp(wanted.y(), minY, maxY);
    return QRect(static_cast<int>(std::lround(x - kHalf)), static_cast<int>(std::lround(y - kHalf)),
        CountdownView::side, CountdownView::side);
}

void Countdown::run(int seconds, const ScreenInfo& screen, std::optional<QPointF> center, const QString& caption,
    std::function<void()> done)
{
    // Comes before the check of seconds, so a run with 0 also ends a count in progress, whose own
    // continuation is then dropped.
    stop();
    if (seconds < 1) {
        if (done)
            done();
        return;
    }

    auto* view = new CountdownView(caption);
    view->setGeometry(placement(screen.frame, center));
    // Set before show() so the overlay doesn't flash at full opacity before the fade begins.
    view->setWindowOpacity(0);
    view->show();
    auto* fade = new QPropertyAnimation(view, "windowOpacity", view);
    fade->setDuration(kFadeInMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    m_view = view;

    m_task = new QObject(this);
    step(seconds, std::move(done));
}

void Countdown::step(int n, std::function<void()> done)
{
    if (m_view)
        m_view->setNumber(QString::number(n));
    // With n = 3 the waits show 3, 2 and 1 for a second each, and the one started for 1 leads to
    // end. The lambda is mutable so that the continuation can be moved along the chain instead of
    // copied.
    SleepAwareDelay::after(kStep, m_task, [this, n, done = std::move(done)]() mutable {
        if (n < 2)
            end(std::move(done));
        else
            step(n - 1, std::move(done));
    });
}

void Countdown::end(std::function<void()> done)
{
    removeOverlay();
    // The count stays running through the settle, so that a stop there still holds back
    // `done` and nobody takes the countdown for finished before its continuation ran.
    SleepAwareDelay::after(kSettle, m_task, [this, done = std::move(done)] {
        // m_task is cleared before the continuation runs, so isRunning() is already false there
        // and a new run may be started from inside it. The task goes by deleteLater because this
        // callback is still running on its behalf.
        QObject* task = m_task;
        m_task = nullptr;
        task->deleteLater();
        if (done)
            done();
    });
}

void Countdown::stop()
{
    // Deleting the task drops its pending wait.
    delete m_task.data();
    m_task = nullptr;
    removeOverlay();
}

void Countdown::removeOverlay()
{
    // The pointer is null when the overlay is already gone, which makes repeated calls harmless.
    // Clearing it first lets overlay() report nullptr at once, although the widget itself lives
    // until the event loop deletes it.
    if (CountdownView* view = m_view) {
        m_view = nullptr;
        view->hide();
        view->deleteLater();
    }
}
