#pragma once

#include "app/base/Result.h"
#include "platform/media/MediaError.h"

#include <QString>

#include <stop_token>
#include <vector>

// Reads a file's sound as mono float samples at a chosen rate, for analysis (speech
// recognition, waveforms). Blocks: call off the main thread.
namespace AudioReader {

// The samples of audio stream `streamIndex` (-1: the first audio stream) from `startSec` to
// `endSec` of the file's time (to the end of the stream when `endSec` is below 0). Channels
// are averaged. Fails with a Russian reason, or as cancelled when `cancel` is requested.
Result<std::vector<float>, MediaError> readMono(
    const QString& path, int streamIndex, int rateHz, double startSec, double endSec, std::stop_token cancel = {});

} // namespace AudioReader
