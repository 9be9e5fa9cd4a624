#include "support/BusyProcessors.h"

#include <algorithm>
#include <cmath>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

BusyProcessors::BusyProcessors(std::chrono::seconds longest)
{
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    const auto until = std::chrono::steady_clock::now() + longest;
    for (unsigned i = 0; i < count; ++i) {
        m_threads.emplace_back([this, until] {
            // The lowest share, as the other programs of a busy machine have their own: every
            // processor is kept busy with what the rest leave over.
            setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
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
