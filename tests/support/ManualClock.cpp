#include "ManualClock.h"

#include <algorithm>

ManualClock::ManualClock()
{
    SleepAwareDelay::setClock(this);
}

ManualClock::~ManualClock()
{
    SleepAwareDelay::setClock(nullptr);
}

void ManualClock::schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn)
{
    m_items.append(Item {m_now + std::max(delay, std::chrono::milliseconds(0)), m_nextOrder++, context, std::move(fn)});
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const std::chrono::milliseconds target = m_now + by;
    for (;;) {
        auto next = std::min_element(m_items.begin(), m_items.end(),
            [](const Item& a, const Item& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
        if (next == m_items.end() || next->due > target)
            break;
        Item item = std::move(*next);
        m_items.erase(next);
        m_now = item.due;
        if (item.context)
            item.fn();
    }
    m_now = target;
}

int ManualClock::pending() const
{
    return static_cast<int>(
        std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return !i.context.isNull(); }));
}
