#pragma once

#include <QString>

// Why loading, building or exporting a cut failed.
struct CutError {
    enum class Kind {
        exportFailed, // building or writing the video failed; `reason` says why
        noVideo,      // the file holds no picture to cut
        unreadable,   // the file could not be opened as media; `reason` says why
        cancelled,    // the export was cancelled before it finished
    };
    Kind kind = Kind::exportFailed;
    QString reason;

    static CutError exportFailed(QString reason) { return {Kind::exportFailed, std::move(reason)}; }
    static CutError noVideo() { return {Kind::noVideo, {}}; }
    static CutError unreadable(QString reason) { return {Kind::unreadable, std::move(reason)}; }
    static CutError cancelled() { return {Kind::cancelled, {}}; }

    // The sentence shown to the user.
    QString message() const;
};
