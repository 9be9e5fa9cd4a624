#include "platform/media/MediaPrefetch.h"

#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace MediaPrefetch {

void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Not the shared pool: its few threads serve the features, and loading mostly waits for
        // the disk.
        std::thread([] {
            // The cheapest function of each library: the call loads it, then answers a constant.
            (void)avformat_version();
            (void)avcodec_version();
            (void)swscale_version();
            (void)swresample_version();
        }).detach();
    });
}

} // namespace MediaPrefetch
