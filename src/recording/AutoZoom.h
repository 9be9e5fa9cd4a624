#pragma once

#include <QString>

// The automatic zoom pass over finished recordings.
namespace AutoZoom {

// Deletes the hidden temporary recordings (".<UUID>.mp4") that a pass interrupted by a crash
// or a power cut left at the top level of `folder`. Everything else stays; errors are
// ignored.
void cleanLeftovers(const QString& folder);

} // namespace AutoZoom
