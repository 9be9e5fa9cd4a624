#pragma once

#include "platform/media/MediaSource.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <vector>

// The loudness outline of a file's sound: one peak per 10 ms of the file's time (100 a
// second), the largest absolute sample of the given audio streams mixed to mono at 8 kHz
// (0 silence, 1 full scale). Buckets without samples are 0; the list ends with the last
// bucket that got one. Computed anew on every call; never fails: a file that cannot be read
// gives an empty list, one that breaks midway the peaks read so far.
namespace Waveform {

constexpr int sampleRateHz = 8000;
constexpr int samplesPerPeak = 80;

// Blocks while it decodes: call off the main thread.
std::vector<float> read(const QString& path, const QList<MediaStream>& tracks);
// The same on a worker thread; an empty track list answers at once.
QCoro::Task<std::vector<float>> load(QString path, QList<MediaStream> tracks);

} // namespace Waveform
