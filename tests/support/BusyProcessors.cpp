#include "support/BusyProcessors.h"

#include <algorithm>
#include <cmath>

#include <sched.h>

int BusyProcessors::processors()
{
    // The affinity set, not the machine's count: under `taskset -c 0,1` two processors.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

BusyProcessors::BusyProcessors(std::chrono::seconds longest)
{
    const int count = std::max(1, processors() / 2);
    const auto until = std::chrono::steady_clock::now() + longest;
    for (int i = 0; i < count; ++i) {
        // Normal priority, as the other programs of a busy machine run.
        m_threads.emplace_back([this, until] {
            volatile double sink = 1;
            while (!m_stop.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {
                for (int k = 0; k < 20000; ++k)
                    sink = std::sqrt(sink + k);
            }
        });
    }
}

BusyProcessors::~BusyProcessors()
{
    m_stop = true;
    for (std::thread& thread : m_threads)
        thread.join();
}
