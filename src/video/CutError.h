#pragma once

#include <QString>

// Why loading, building or exporting a cut failed.
struct CutError {
    enum class Kind {
        exportFailed, // building or writing the video failed; `reason` says why
        noVideo,      // the file holds no picture to cut
        unreadable,   // the file could not be opened as media; `reason` says why
        cancelled,    // the export was cancelled before it finished
        unnamed,      // the video is whole but took no visible name; `reason` says why, `file` where it lies
    };
    Kind kind = Kind::exportFailed;
    QString reason;
    QString file;

    static CutError exportFailed(QString reason) { return {Kind::exportFailed, std::move(reason), {}}; }
    static CutError noVideo() { return {Kind::noVideo, {}, {}}; }
    static CutError unreadable(QString reason) { return {Kind::unreadable, std::move(reason), {}}; }
    static CutError cancelled() { return {Kind::cancelled, {}, {}}; }
    static CutError unnamed(QString reason, QString file)
    {
        return {Kind::unnamed, std::move(reason), std::move(file)};
    }

    // The sentence shown to the user.
    QString message() const;
};
