#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Keeps every processor busy while it lives: one spinning thread per processor at the lowest
// priority (the share the scheduler gives this process is the test's own), each of which
// stops by itself after `longest`, so a test that fails halfway never leaves them running.
class BusyProcessors {
public:
    explicit BusyProcessors(std::chrono::seconds longest = std::chrono::seconds(90));
    ~BusyProcessors();
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

    int threads() const { return int(m_threads.size()); }

private:
    std::atomic<bool> m_stop = false;
    std::vector<std::thread> m_threads;
};
