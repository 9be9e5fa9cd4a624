#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>

// What happens to a finished recording, decided from the after-recording switches and the
// route's state; the delegate carries the plan out. Plain functions; any thread.
namespace AfterRecording {

// The "after.rec.*" switches and the automatic upload, as stored.
struct Switches {
    bool copy = false;       // "after.rec.copy"
    bool editor = false;     // "after.rec.editor"
    bool again = false;      // "after.rec.again"
    bool overlay = true;     // "after.rec.overlay"
    bool autoUpload = false; // "rec.autoUpload"

    // Read now from the preferences (main thread).
    static Switches fromPrefs();
};

struct Situation {
    bool lessonPart = false;    // the file is a part of the open lesson
    bool toEditor = false;      // this recording was started towards the video editor
    bool hasLastTarget = false; // the panel knows what was recorded last
    bool signedIn = false;      // the web service has the user's account
};

// Exactly one of these ends every finished recording.
enum class End {
    lessonPart,  // the lesson flow files it; nothing else happens
    editor,      // appended to the video editor's project
    card,        // a quick-access card (which uploads by itself when asked to)
    upload,      // uploaded for a link
    folderToast, // a notice naming the folder it was saved in
};

struct Plan {
    bool copy = false;        // the file goes onto the clipboard first
    bool reopenPanel = false; // the panel opens again on the last target 0.4 s later
    End end = End::folderToast;
};

Plan plan(const Situation& situation, const Switches& switches);

// What the automatic zoom pass does with a recording.
enum class Zoom {
    skip,    // no cursor log (the pass was off), or a lesson part
    apply,   // zoom it
    tooLong, // over ten minutes: kept as recorded, and the user is told why
};

// Recordings up to this long are zoomed; longer ones would keep the computer busy too long.
inline constexpr double zoomLimitSec = 600;

Zoom zoom(bool hasCursorLog, bool lessonPart, double durationSec);

// Whether `file` lies directly in the lesson's folder (both paths cleaned of "." and ".."
// before comparing); false without a lesson.
bool isLessonPart(const QString& file, const std::optional<QString>& lessonFolder);

// "Запись сохранена в папку «<name of the file's folder>»".
QString folderNotice(const QString& file);

// The notice after a recording was discarded: "Запись удалена" when none of `files` is left
// on disk, else the name of the first one that stayed.
QString discardNotice(const QStringList& files);

// Whether a recording that ended by itself ends without a word: its window was closed or
// minimised, which the user did and sees.
bool isQuietEnd(const QString& reason);

// Whether a recording ended by itself because the disk of its folder is full (the recorder's
// words `reason`): nothing more is written there, the zoom pass included.
bool isFullDisk(const QString& reason);

// The alert's text after a recording was cut short by `reason` (the recorder's words): the
// reason, for a full disk the folder whose disk is full, and what was kept: every part, when
// they could not be joined (`partsKept`); else `file`, handed on as usual; or that nothing was.
QString interruptedNotice(
    const QString& reason, const std::optional<QString>& file, bool partsKept, const QString& folder);

// The notice after sound sources failed during a recording: every one of `failed` (true: the
// microphone, false: the computer's sound) with its reason, the shared reason said once.
QString failedSourcesNotice(const std::map<bool, QString>& failed);

// The notice naming the parts of a recording that could not be read: they are not in the
// joined file and stay in the folder under their own names.
QString leftOutNotice(const QStringList& parts);

// Whether a link the web service handed back may be opened in the browser: http or https
// with a host. Anything else could start some other program.
bool isWebLink(const QUrl& url);

} // namespace AfterRecording
