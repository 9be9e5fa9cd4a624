/*
 * Exports a two-colour clip through MediaExporter::write and checks that a non-empty file comes
 * out while the process's standard error stays empty. The helper puts a file in place of
 * descriptor 2 around the call, so that text written by C libraries is caught too, and hands back
 * the bytes. The composition is built from what MediaSource::open reports of the clip, so the clip
 * must exist and hold a video stream first.
 */
#include "platform/media/MediaExporter.h"
#include "platform/media/MediaSource.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What this process writes to its standard error while `work` runs.
template <typename Work>
QByteArray stderrOf(const QString& file, Work work)
{
    // Text buffered earlier must leave for the real standard error now, or it would land in the
    // file.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int into = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // This text is not empty, so a failed redirection fails the caller's comparison instead of
    // looking like silence.
    if (saved < 0 || into < 0)
        return "the standard error could not be caught";
    dup2(into, STDERR_FILENO);
    ::close(into);
    work();
    // Flushed before descriptor 2 is put back, or buffered output would miss the file.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    ::close(saved);
    QFile caught(file);
    return caught.open(QIODevice::ReadOnly) ? caught.readAll() : QByteArray("unreadable");
}

// The encoder's notes and statistics (libx264 prints a dozen lines a file) are no business of
// the terminal the user started Quobix from.
TEST(MediaExporter, WritesAFileAndNothingToTheTerminal)
{
    QTemporaryDir folder {QDir::homePath() + "/export-XXXXXX"};
    const QString clip = folder.filePath("c.mp4");
    ASSERT_EQ(makeColourClip(clip, {"red", "lime"}, "160x120", 30), "");
    const Result<MediaSourceInfo, MediaError> info = MediaSource::open(clip);
    ASSERT_TRUE(info.ok() && info.value().video);
    const MediaVideoStream& video = *info.value().video;

    MediaComposition composition;
    composition.sources = {CompositionSource {clip, video.index, video.rotation, video.size}};
    composition.canvas = QSize(160, 120);
    composition.fps = 30;
    CompositionVideoPiece piece;
    piece.source = 0;
    piece.stream = video.index;
    piece.lengthTicks = 1200;
    piece.target = QRect(0, 0, 160, 120);
    composition.video = {piece};
    composition.durationTicks = 1200;

    const QString out = folder.filePath("out.mp4");
    bool written = false;
    const QByteArray err = stderrOf(folder.filePath("stderr"), [&] {
        const Result<bool, MediaError> result = MediaExporter::write(composition, out, [](double) {});
        written = result.ok();
    });
    EXPECT_TRUE(written);
    EXPECT_GT(QFile(out).size(), 0);
    EXPECT_EQ(err, QByteArray()) << err.left(400).toStdString();
}

} // namespace
