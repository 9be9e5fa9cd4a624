#include "platform/ScreenGrabber.h"

#include <atomic>

namespace {

std::atomic<ScreenGrabber*> replacement {nullptr};

} // namespace

ScreenGrabber& ScreenGrabber::shared()
{
    if (ScreenGrabber* grabber = replacement.load())
        return *grabber;
    return native();
}

void ScreenGrabber::replace(ScreenGrabber* grabber)
{
    replacement.store(grabber);
}
