#pragma once

#include <QString>

// The end of a fragmented MP4 that a writer left behind when it could not go on (a full
// disk): a fragment whose index or pictures reached the file only in part is cut off, so the
// file ends with its last whole fragment and plays to its end. Blocks; any thread.
namespace FragmentedTail {

// Cuts `path` after its last whole top-level box, where a fragment's index (moof) counts only
// together with the media (mdat) that follows it. True when the file was whole or was cut;
// false when it could not be read or shortened.
bool cut(const QString& path);

} // namespace FragmentedTail
