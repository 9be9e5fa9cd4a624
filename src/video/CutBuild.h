#pragma once

#include "platform/media/MediaComposition.h"
#include "video/CutPhoto.h"

#include <QList>

// A cut made ready to play or export: the timeline description (one picture track fitted
// onto a common canvas, the audio tracks with their gain curves, the photos as overlays)
// and the photo list for a player that draws photos itself.
struct CutBuild {
    MediaComposition composition;
    // Whether any audio track carries a gain other than 1 (a plain cut mixes untouched).
    bool hasAudioMix = false;
    QList<CutPhoto> photos;
};
