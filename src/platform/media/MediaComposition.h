#pragma once

#include "platform/media/AudioTap.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

// A description of a timeline, in ticks of 1/600 s (MediaTime), that the renderer, the mixer
// and the exporter read. Plain values: building one touches no file.
struct CompositionSource {
    QString path;
    int videoStream = -1; // -1: a sound file
    int rotation = 0;     // clockwise degrees that show the picture upright
    QSize size;           // coded size, before rotation
};

// A stretch of one source's stream laid on the timeline at `atTicks`; it plays the source
// from `sourceTicks` (the source's own time) for `lengthTicks`.
struct CompositionPiece {
    int source = 0;
    int stream = -1;
    qint64 atTicks = 0;
    qint64 sourceTicks = 0;
    qint64 lengthTicks = 0;
};

// A video piece also says where the upright picture lies on the canvas.
struct CompositionVideoPiece : CompositionPiece {
    QRect target;
};

struct CompositionAudioTrack {
    QList<CompositionPiece> pieces; // in timeline order, not overlapping
    std::shared_ptr<AudioTap> tap;  // null: the track plays as it is
};

// A picture shown over the video, aspect-fitted and centred on the canvas, during
// [atTicks, atTicks + lengthTicks).
struct CompositionOverlay {
    QImage image;
    qint64 atTicks = 0;
    qint64 lengthTicks = 0;
};

struct MediaComposition {
    QList<CompositionSource> sources;
    QList<CompositionVideoPiece> video; // in timeline order; black where none plays
    QList<CompositionAudioTrack> audio; // silence where no piece plays
    QList<CompositionOverlay> overlays;
    QSize canvas {1280, 720}; // even sides
    int fps = 30;
    qint64 durationTicks = 0;
};
