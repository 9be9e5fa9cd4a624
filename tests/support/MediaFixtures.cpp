#include "MediaFixtures.h"

#include "ChildProcess.h"
#include "EventWait.h"

#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

QString runFfmpeg(const QStringList& arguments)
{
    const ChildResult result = runProgram(QStringLiteral("ffmpeg"),
        QStringList {
            QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error")}
            + arguments,
        QProcessEnvironment::systemEnvironment(), 120000);
    if (!result.finished)
        return QStringLiteral("ffmpeg did not finish");
    if (result.exitCode != 0)
        return QString::fromUtf8(result.err);
    return {};
}

QString makeColourClip(
    const QString& path, const QStringList& colours, const QString& size, int fps, double toneHz, double amplitude)
{
    QString graph;
    for (int i = 0; i < colours.size(); ++i)
        graph += QStringLiteral("color=c=%1:s=%2:r=%3:d=1,format=yuv420p[c%4];").arg(colours[i], size).arg(fps).arg(i);
    for (int i = 0; i < colours.size(); ++i)
        graph += QStringLiteral("[c%1]").arg(i);
    graph += QStringLiteral("concat=n=%1:v=1:a=0[v]").arg(colours.size());
    QStringList arguments {QStringLiteral("-filter_complex"), graph};
    if (toneHz > 0) {
        arguments += {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("aevalsrc=%1*sin(2*PI*%2*t)|%1*sin(2*PI*%2*t):s=48000:d=%3")
                .arg(amplitude)
                .arg(toneHz)
                .arg(colours.size())};
        arguments += {QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-map"), QStringLiteral("0:a"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k")};
    } else {
        arguments += {QStringLiteral("-map"), QStringLiteral("[v]")};
    }
    arguments += {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
        QStringLiteral("ultrafast"), QStringLiteral("-g"), QString::number(fps), path};
    return runFfmpeg(arguments);
}

QJsonObject probeMedia(const QString& path, bool countFrames)
{
    QStringList arguments {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
        QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), path};
    if (countFrames)
        arguments.prepend(QStringLiteral("-count_frames"));
    const ChildResult result
        = runProgram(QStringLiteral("ffprobe"), arguments, QProcessEnvironment::systemEnvironment(), 120000);
    return QJsonDocument::fromJson(result.out).object();
}

std::vector<int> RgbFrame::at(int x, int y) const
{
    const qsizetype i = (qsizetype(y) * width + x) * 3;
    if (i + 2 >= pixels.size())
        return {-1, -1, -1};
    return {uchar(pixels[i]), uchar(pixels[i + 1]), uchar(pixels[i + 2])};
}

RgbFrame frameAt(const QString& path, double seconds, int width, int height)
{
    const ChildResult result = runProgram(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
            path, QStringLiteral("-ss"), QString::number(seconds, 'f', 4), QStringLiteral("-frames:v"),
            QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
            QStringLiteral("rgb24"), QStringLiteral("-")},
        QProcessEnvironment::systemEnvironment());
    return RgbFrame {width, height, result.out};
}

RgbFrame lastFrame(const QString& path, int width, int height)
{
    // Every picture of the last two seconds, the last one kept.
    const ChildResult result = runProgram(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-sseof"),
            QStringLiteral("-2"), QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("rawvideo"),
            QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")},
        QProcessEnvironment::systemEnvironment());
    const qsizetype size = qsizetype(width) * height * 3;
    const qsizetype whole = size > 0 ? result.out.size() / size * size : 0;
    return RgbFrame {width, height, whole > 0 ? result.out.mid(whole - size, size) : QByteArray()};
}

std::vector<float> samplesBetween(const QString& path, double fromSec, double toSec, int rateHz)
{
    const ChildResult result = runProgram(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
            path, QStringLiteral("-ss"), QString::number(fromSec, 'f', 4), QStringLiteral("-t"),
            QString::number(toSec - fromSec, 'f', 4), QStringLiteral("-map"), QStringLiteral("0:a:0"),
            QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QString::number(rateHz),
            QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")},
        QProcessEnvironment::systemEnvironment());
    std::vector<float> samples(size_t(result.out.size()) / sizeof(float));
    std::memcpy(samples.data(), result.out.constData(), samples.size() * sizeof(float));
    return samples;
}

double rms(const std::vector<float>& samples)
{
    if (samples.empty())
        return 0;
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

std::vector<double> windowLevels(const std::vector<float>& samples, int rateHz)
{
    const std::size_t window = std::size_t(rateHz) / 100;
    std::vector<double> levels;
    for (std::size_t at = 0; at + window <= samples.size(); at += window)
        levels.push_back(rms(
            std::vector<float>(samples.begin() + std::ptrdiff_t(at), samples.begin() + std::ptrdiff_t(at + window))));
    return levels;
}
std::vector<float> speakersDuring(const QString& wav, double seconds, const std::function<void()>& during)
{
    QProcess recorder;
    recorder.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("pulse"), QStringLiteral("-i"), QStringLiteral("quobix_speakers.monitor"),
            QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-ac"), QStringLiteral("1"),
            QStringLiteral("-ar"), QStringLiteral("48000"), wav});
    if (!recorder.waitForStarted()) {
        ADD_FAILURE() << "ffmpeg did not start to record the speakers";
        return {};
    }
    QTest::qWait(300);
    during();
    waitForEvents([&] { return recorder.state() == QProcess::NotRunning; }, int(seconds * 1000) + 5000);
    if (recorder.state() != QProcess::NotRunning || recorder.exitCode() != 0) {
        ADD_FAILURE() << "recording the speakers failed: " << recorder.readAllStandardError().toStdString();
        return {};
    }
    return samplesBetween(wav, 0, seconds);
}
