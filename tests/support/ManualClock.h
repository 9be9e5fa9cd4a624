#pragma once

#include "platform/SleepAwareDelay.h"

#include <QList>
#include <QPointer>

#include <chrono>
#include <functional>

// A clock for SleepAwareDelay that only moves when told to. It installs itself for its
// lifetime; advance() runs every wait that falls due, earliest first (equal times in the
// order they were scheduled), including waits scheduled by those it runs.
class ManualClock final : public SleepAwareDelay::Clock {
public:
    ManualClock();
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) override;
    void advance(std::chrono::milliseconds by);

    std::chrono::milliseconds now() const { return m_now; }
    // Waits not yet run whose context is still alive.
    int pending() const;

private:
    struct Item {
        std::chrono::milliseconds due;
        quint64 order;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    QList<Item> m_items;
    std::chrono::milliseconds m_now {0};
    quint64 m_nextOrder = 0;
};
