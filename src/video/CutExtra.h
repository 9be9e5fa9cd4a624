#pragma once

#include <QString>

// A photo or a sound laid over the timeline.
struct CutExtra {
    enum class Kind { photo, audio };

    Kind kind = Kind::photo;
    QString url;       // the photo's or sound's file; also the key of its loaded media
    double at = 0;     // timeline seconds where it begins
    double start = 0;  // seconds into the sound's own media where playing begins (photos: unused)
    double length = 0; // seconds it lasts on the timeline
    double db = 0;     // a sound's gain in decibels, as for clips

    bool operator==(const CutExtra&) const = default;
};
