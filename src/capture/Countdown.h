#pragma once

#include "capture/CountdownView.h"
#include "platform/Screens.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

// The round countdown before a timed screenshot or a recording: n, n − 1 … 1 for one second
// each on a clock that keeps counting while the computer sleeps, then the overlay goes and
// `done` runs 0.08 s later. One count at a time; a new run replaces the running one. Main
// thread only.
class Countdown : public QObject {
    Q_OBJECT
public:
    Countdown();
    ~Countdown() override;

    // Cancels any running count, then counts `seconds` on `screen` with `caption` above the
    // number. `center` is the overlay's middle in Qt global coordinates (the middle of the
    // screen's frame when absent); the overlay is kept wholly on the screen. With `seconds`
    // below 1 `done` runs before this returns and nothing is shown.
    void run(int seconds, const ScreenInfo& screen, std::optional<QPointF> center, const QString& caption,
        std::function<void()> done);

    // Ends a count at any point before its `done` ran, also in the last 0.08 s after the
    // overlay went: the overlay vanishes and `done` never runs.
    void stop();

    // From `run` until its `done` has been called (or the count was stopped).
    bool isRunning() const { return !m_task.isNull(); }
    // The overlay on screen, or nullptr.
    CountdownView* overlay() const { return m_view; }

    // The overlay's frame: 160 × 160 around `center` (the frame's middle when absent), the
    // centre clamped to the frame inset by 80 on every side.
    static QRect placement(const QRect& screenFrame, std::optional<QPointF> center);

private:
    void step(int n, std::function<void()> done);
    void end(std::function<void()> done);
    void removeOverlay();

    QPointer<QObject> m_task;       // the running count; its waits die with it
    QPointer<CountdownView> m_view; // the overlay
};
