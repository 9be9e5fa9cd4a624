#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Loads the machine as a user's other programs do while it lives: half the processors this
// process may run on (at least one) each kept busy by a spinning thread at normal priority, so
// the program under test gets only the share a normal program gets on a busy machine. Each
// thread stops by itself after `longest`, so a test that fails halfway never leaves them
// running, and all stop when the object goes.
class BusyProcessors {
public:
    explicit BusyProcessors(std::chrono::seconds longest = std::chrono::seconds(90));
    ~BusyProcessors();
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

    int threads() const { return int(m_threads.size()); }
    // The processors this process may run on.
    static int processors();

private:
    std::atomic<bool> m_stop = false;
    std::vector<std::thread> m_threads;
};
