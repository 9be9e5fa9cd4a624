#pragma once

// A pipe that wakes a thread sleeping in poll(): one end is written to wake it, the other is
// polled and drained. Both ends are non-blocking, closed on exec and closed with the owner.
// wake() may be called from any thread, also while another one drains.
class WakePipe {
public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    // False when the system gave no pipe.
    bool isOpen() const { return readEnd >= 0; }
    // The end to poll for POLLIN.
    int fd() const { return readEnd; }

    void wake() const;
    // Reads away every wake-up written so far.
    void drain() const;

private:
    int readEnd = -1;
    int writeEnd = -1;
};
