#pragma once

// The media engine's libraries (FFmpeg and the hundred-odd libraries behind it) load on their
// first call, which takes a moment: a tenth of a second or more. A feature about to record
// calls start() when its first step shows (the recording panel), so that they load meanwhile on
// a thread of their own and the recording itself does not wait for them.
namespace MediaPrefetch {

// Returns at once; any thread; only the first call does anything.
void start();

} // namespace MediaPrefetch
