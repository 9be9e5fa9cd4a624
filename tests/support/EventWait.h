#pragma once

#include <functional>

// Runs the event loop until `condition` holds or `timeoutMs` passes; returns the last
// result. Unlike QTest::qWaitFor it never sleeps between rounds, so socket traffic between
// two objects of this process flows at full speed. `idle`, when given, runs whenever the
// loop has nothing else to do (a test moves a manual clock there).
bool waitForEvents(
    const std::function<bool()>& condition, int timeoutMs = 5000, const std::function<void()>& idle = {});
