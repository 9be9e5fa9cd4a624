#include "support/BusyProcessors.h"

BusyProcessors::BusyProcessors(std::chrono::seconds limit)
{
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const auto until = std::chrono::steady_clock::now() + limit;
    for (unsigned i = 0; i < processors; ++i) {
        threads.emplace_back([this, until] {
            volatile std::uint64_t sum = 0;
            while (!ending.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {
                for (int k = 0; k < 100000; ++k)
                    sum = sum + std::uint64_t(k);
            }
        });
    }
}

BusyProcessors::~BusyProcessors()
{
    ending = true;
    for (std::thread& thread : threads)
        thread.join();
}
