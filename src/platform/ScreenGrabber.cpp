#include "platform/ScreenGrabber.h"

#include "platform/x11/ScreenGrabberXcb.h"

#include <atomic>

namespace {

std::atomic<ScreenGrabber*> replacement {nullptr};

} // namespace

ScreenGrabber& ScreenGrabber::shared()
{
    if (ScreenGrabber* grabber = replacement.load())
        return *grabber;
    return ScreenGrabberXcb::instance();
}

void ScreenGrabber::replace(ScreenGrabber* grabber)
{
    replacement.store(grabber);
}
