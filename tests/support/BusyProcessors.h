#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

// Keeps every processor busy for the object's lifetime, at most `limit`: one spinning thread per
// processor, each ending by itself once the limit has passed, so a test that fails midway
// leaves no load behind. For tests of real-time paths on a loaded machine.
class BusyProcessors {
public:
    explicit BusyProcessors(std::chrono::seconds limit = std::chrono::seconds(120));
    ~BusyProcessors();
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

    int count() const { return int(threads.size()); }

private:
    std::atomic<bool> ending {false};
    std::vector<std::thread> threads;
};
