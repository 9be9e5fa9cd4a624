#pragma once

#include <QString>

// The test desktop's sound server, killed when asked and started again as it was (with its
// default output and input) when the object goes. The desktop (scripts/headless) starts it
// again when asked: a server started here would outlive the desktop.
class SoundServerOutage {
public:
    SoundServerOutage();
    ~SoundServerOutage();
    SoundServerOutage(const SoundServerOutage&) = delete;
    SoundServerOutage& operator=(const SoundServerOutage&) = delete;

    // Whether the server's process was found in a test desktop that can start it again.
    bool isKnown() const { return pid > 0 && !desktop.isEmpty(); }
    // SIGKILL, as a crash.
    void kill();

private:
    int pid = 0;
    QString desktop; // the test desktop's folder
    bool killed = false;
};
