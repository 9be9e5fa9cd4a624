#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Media made and checked with the ffmpeg and ffprobe programs, so the tests of our own engine
// never judge it by itself.

// Runs `ffmpeg -y <arguments>`; the empty string on success, else ffmpeg's complaint.
QString runFfmpeg(const QStringList& arguments);

// A clip of `seconds` whose colour changes every second through `colours` (ffmpeg colour
// names), `size` "WxH", at `fps`; with `toneHz` > 0 a sine of amplitude `amplitude` as its
// one stereo audio track. Written to `path` (H.264 in MP4). Empty on success, as runFfmpeg.
QString makeColourClip(const QString& path, const QStringList& colours, const QString& size, int fps, double toneHz = 0,
    double amplitude = 0.1);

// ffprobe's JSON for the file: "streams" and "format" (with "nb_read_frames" per stream when
// `countFrames`, which decodes the whole file).
QJsonObject probeMedia(const QString& path, bool countFrames = false);

// The picture at `seconds` as RGB24, via ffmpeg (accurate seek), with its width and height.
struct RgbFrame {
    int width = 0;
    int height = 0;
    QByteArray pixels;
    // {r, g, b} at (x, y).
    std::vector<int> at(int x, int y) const;
};
RgbFrame frameAt(const QString& path, double seconds, int width, int height);
// The file's last picture, however long it lasts (a busy recorder may hold its last frame).
RgbFrame lastFrame(const QString& path, int width, int height);

// Mono float samples of the file's first audio track between two times, via ffmpeg.
std::vector<float> samplesBetween(const QString& path, double fromSec, double toSec, int rateHz = 48000);
double rms(const std::vector<float>& samples);
// What the desktop's speakers play for `seconds` from when `during` starts, mono at 48 kHz,
// recorded into `wav`; a recording that fails is a test failure (and empty).
std::vector<float> speakersDuring(const QString& wav, double seconds, const std::function<void()>& during);
// The RMS of every 10-ms window of `samples`, taken at `rateHz`.
std::vector<double> windowLevels(const std::vector<float>& samples, int rateHz = 48000);
