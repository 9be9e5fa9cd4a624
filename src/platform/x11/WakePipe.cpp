#include "platform/x11/WakePipe.h"

#include <fcntl.h>
#include <unistd.h>

WakePipe::WakePipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = ends[0];
    writeEnd = ends[1];
}

WakePipe::~WakePipe()
{
    if (readEnd >= 0)
        ::close(readEnd);
    if (writeEnd >= 0)
        ::close(writeEnd);
}

void WakePipe::wake() const
{
    // A full pipe already holds a wake-up: the write may fail harmlessly.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
}

void WakePipe::drain() const
{
    char buffer[64];
    while (::read(readEnd, buffer, sizeof buffer) > 0) {}
}
