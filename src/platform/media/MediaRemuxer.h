#pragma once

#include "app/base/Result.h"
#include "platform/media/MediaError.h"

#include <QList>
#include <QString>

#include <stop_token>

// Copies encoded streams into one MP4 without decoding them: every output track is one or
// more whole input streams laid one after the other, each at its own start (a recording's
// pause segments in a row, or a recording plus its microphone file). Tracks that are the
// streams of the same files, piece for piece, read each file once.
struct RemuxPiece {
    QString path;
    int stream = -1;
    double atSec = 0; // where the stream's first presented moment lands in the output
};

struct RemuxTrack {
    QList<RemuxPiece> pieces; // in time order
    // Its last packet lasts until the longest track ends (a recording's last picture stays on
    // while its last block of sound plays), so the file's tracks end together. Honoured when
    // the tracks share their files.
    bool lastsToTheEnd = false;
};

namespace MediaRemuxer {

// Whether the pieces of every track can be joined without re-encoding: same codec and the
// same codec parameters (picture size, sample rate, channels, decoder set-up bytes), and no
// track empty. A window resized between two segments does not match. Reads the headers.
bool tracksMatch(const QList<RemuxTrack>& tracks);

// Writes the tracks into `path` (a name that does not exist, or an empty file reserved for
// this job) with the index at the front. At every join after the first piece, the AAC
// priming that an encoder puts before a stream's first sample is dropped, so the sound of
// later pieces does not slip behind their picture. Blocks: call off the main thread. Fails
// (deleting the file, and nothing else) when the tracks do not match or a file cannot be read.
Result<bool, MediaError> write(const QList<RemuxTrack>& tracks, const QString& path, std::stop_token cancel = {});

} // namespace MediaRemuxer
