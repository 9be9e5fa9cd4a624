#pragma once

#include <QString>
#include <QStringList>

// The test desktop's sound server, killed when asked and started again as it was (with its
// default output and input) when the object goes.
class SoundServerOutage {
public:
    SoundServerOutage();
    ~SoundServerOutage();
    SoundServerOutage(const SoundServerOutage&) = delete;
    SoundServerOutage& operator=(const SoundServerOutage&) = delete;

    // Whether the server's process and its command line were found.
    bool isKnown() const { return pid > 0 && !arguments.isEmpty(); }
    // SIGKILL, as a crash.
    void kill();

private:
    int pid = 0;
    QStringList arguments;
    bool killed = false;
};
