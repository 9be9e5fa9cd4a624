#pragma once

// A piece of a source on the timeline. Timeline time is the running sum of clip lengths
// (end - start), so a clip has no position of its own.
struct CutClip {
    int source = 0;   // index into the sources that go with the clips
    double start = 0; // source seconds where the clip begins
    double end = 0;   // source seconds where it ends
    double db = 0;    // gain in decibels; -60 and below is silence

    double length() const { return end - start; }
    bool operator==(const CutClip&) const = default;
};
