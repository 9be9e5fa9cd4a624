#pragma once

#include "app/base/Result.h"
#include "platform/media/MediaError.h"
#include "recording/CursorLog.h"
#include "recording/JoinedRecording.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// The outside effects the recording route goes through, one function each, so that the
// route's order and choices can be watched, and so that it reaches the editor, the cards, the
// web service and the settings window without knowing them. standard() fills what the route's
// own folders offer; the application fills the rest when it creates the route.
struct RecordSteps {
    std::function<void(const QString& text)> toast;
    // The segments into one file at `into`, and those that could not be read.
    std::function<QCoro::Task<Result<JoinedRecording>>(QStringList parts, QString into)> join;
    // The seconds of picture in `file`; none when it cannot be read.
    std::function<QCoro::Task<std::optional<double>>(QString file)> length;
    // The automatic zoom pass over `file`; true when the file was replaced.
    std::function<QCoro::Task<Result<bool, MediaError>>(QString file, CursorLog log, double durationSec)> zoom;
    // The upload for a share link.
    std::function<QCoro::Task<Result<QUrl>>(QString file, double durationSec)> upload;
    // A web link in the user's browser.
    std::function<void(const QUrl& url)> openLink;
    // The video editor's window; null while the editor is closed.
    std::function<QWidget*()> editorWindow;
    // A finished recording appended to the editor's project.
    std::function<void(const QString& file)> addToEditor;
    // Whether the editor may take a new project now: false when the user keeps unsaved edits.
    std::function<bool()> editorMayReplace;
    // Files opened in the editor as a new project under `title`.
    std::function<void(const QStringList& files, const QString& title)> openInEditor;
    // A quick-access card for a finished recording.
    std::function<void(const QString& file, double durationSec)> showCard;
    // Whether the user is signed in to the web service.
    std::function<bool()> signedIn;
    // The settings window on its recording page, above other windows; `closed` runs when the
    // user closes it.
    std::function<void(std::function<void()> closed)> openSettings;

    // Toast, join, length, zoom and the browser; the others do nothing until the application fills
    // them.
    static RecordSteps standard();
};
