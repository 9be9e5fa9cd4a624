#pragma once

#include "app/base/Result.h"
#include "editor/AgentError.h"
#include "editor/CutProject.h"
#include "video/CutClip.h"
#include "video/CutError.h"
#include "video/CutExtra.h"
#include "video/CutMedia.h"
#include "video/CutSource.h"
#include "video/SpokenWord.h"
#include "video/TranscriptError.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>
#include <vector>

class CutTimeline;
class EditorTool;
class PillButton;
class PlayerControl;
class PlayerSurface;
class StatusLine;
class ProgressBar;
class QKeyEvent;
class QLabel;
class QSlider;
class QWidget;
class TimelineScroll;
namespace Thumbnails {
class Request;
}

// The one video-editor controller: the project (sources, clips, extras, whole-project undo),
// the preview player, the controls and, while the editor is open, its window. The project
// lives in memory only; the controls, the player and the project outlive the window. Main
// thread only; every callback it hands out holds it weakly.
class VideoEditor : public QObject {
    Q_OBJECT
public:
    // How a source file is loaded: the answer goes to `done` on the main thread, later.
    using Loader = std::function<void(const QString& path, std::function<void(Result<CutSource, CutError>)> done)>;
    // Turns the speech of one source into words in file time (peaks: the source's waveform,
    // may be empty); `progress` gets 0…1 on the main thread.
    using Words = std::function<QCoro::Task<Result<QList<SpokenWord>, TranscriptError>>(
        CutSource source, std::vector<float> peaks, std::function<void(double)> progress)>;
    // What the editor is made of; tests hand in a player of their own and load by hand.
    struct Parts {
        std::unique_ptr<PlayerControl> player;
        std::function<std::unique_ptr<PlayerControl>()> makeTrimPlayer;
        Loader load;
        Words words; // the speech recogniser's transcription by default
        Parts();
        Parts(Parts&&) noexcept;
        ~Parts();
    };

    VideoEditor();
    explicit VideoEditor(Parts parts);
    ~VideoEditor() override;

    // ---- Opening ----
    // Appends a recording to the open project as one undoable step, or opens it as a new
    // project when the editor is closed or empty.
    virtual void add(const QString& file);
    // Whether replacing the open project still needs the user's word about unsaved edits.
    enum class Replace { ask, confirmed };
    // A new project of this one file in a new window; it loads in the background. Edits that
    // no file holds are only dropped after "Закрыть проект без сохранения?"; "Отмена" keeps all.
    virtual void open(const QString& file);
    void open(const QString& file, Replace replace);
    // A new project of these files in order (those that load), titled `title`; one file is
    // open(file), none does nothing.
    virtual void open(const QStringList& files, const QString& title);
    void open(const QStringList& files, const QString& title, Replace replace);
    // Told once per open or add that finishes: true when it loaded, false when it failed or was
    // overtaken by a newer open.
    std::function<void(bool loaded)> onLoaded;

Q_SIGNALS:
    // The same per file: `why` says what failed (empty when it loaded or was overtaken).
    void loadEnded(const QString& file, bool loaded, const QString& why);

public:
    std::function<void()> recordMore;
    std::function<void(std::function<void()> retry)> signIn;

    // ---- Window ----
    bool isOpen() const { return m_open; }
    // The editor's window; it is built once and hidden while the editor is closed.
    QWidget* window() const { return m_window; }
    void buildWindow(const QString& title);
    // Closes as the close button does: asks first about unsaved edits.
    void performClose();
    // Closes without a question.
    void closeWindow();
    // The window went: playback and loads stop; the project stays.
    void windowWillClose();
    // Whether closing may go on (asks "Закрыть проект без сохранения?" when edits would be lost).
    bool windowShouldClose();
    // Asks that question when edits would be lost; true = go on.
    bool mayDropEdits();
    void refreshControls();
    void zoomChanged();
    // Runs the shortcut of a key press in the editor's window; false = not ours, passed on.
    bool handleKey(const QKeyEvent& event);

    // ---- Playback ----
    // "m:ss.t", tenths cut; minutes never wrap into hours.
    static QString clock(double seconds);
    double duration() const;
    void tick(double playerSeconds);
    void togglePlay();
    void seek(double seconds);
    void jumpToCut(bool forward);
    void refreshTime();

    // ---- Editing ----
    CutProject project() const { return {m_clips, m_extras, m_muted}; }
    void apply(const QList<CutClip>& clips, std::optional<int> select);
    void undo();
    void redo();
    void restore(const CutProject& project);
    void deleteSelected();
    void toggleMute();
    void splitAtPlayhead();
    // The project is exactly the first source, whole and untouched.
    bool isUnchanged() const;
    bool hasUnsavedEdits() const;
    // The project as last written to a file, and that file (set by the output jobs).
    void setExported(const CutProject& project, const QString& file);
    void trimBegan(int index);
    void trimmed(int index, const CutClip& clip, bool left);
    void trimEnded(int index, bool left);
    // Builds the preview again from the project and pushes the project into the timeline.
    void rebuild();

    // ---- Loading of the strips ----
    // The number of thumbnails of a source this long: one a second, 24 to 160.
    static int thumbnailCount(double seconds);
    void loadThumbs(int source);
    void loadWave(const QString& file, const QList<MediaStream>& tracks);
    void stopThumbs();

    // ---- Output jobs ----
    // One job runs at a time: a job asked for while `isBusy()` (or without clips) does nothing.
    // Each shows its progress in the bar and ends with a closing text in the status line (and
    // as a toast when the window has been closed meanwhile).

    // The file that holds the current project: the untouched first source, the last export
    // while it still exists and matches, or a new "name (монтаж).mp4" beside the first source.
    // Shows the rendering progress when it writes; neither sets nor clears `busy`.
    QCoro::Task<Result<QString, CutError>> render();
    // A step's progress status: the step, a space, the whole percent of `progress` (held to
    // 0…1), "%". 0.999 is "99%".
    static QString progressText(const QString& step, double progress);
    // The running job's progress callback for `step`, callable on any thread: each value goes
    // to the main thread and shows while this job runs; later values are dropped.
    std::function<void(double)> progressFor(const QString& step);
    // Job: render, report "Сохранено: …" (or "Правок нет — файл на месте"), reveal the file.
    virtual void save();
    // Job: "name.gif" beside the first source of the clips alone, report, reveal it.
    virtual void saveGIF();
    // Job: render, upload, copy the link. Signed out: `signIn` first, and the job again
    // after it succeeded.
    virtual void getLink();
    // Job: transcribe, plan the clean-up and cut it as one undoable step.
    virtual void tidy();

    // ---- Photo and sound extras ----
    // The chooser for photos (true) or sounds (false); its files go to addFiles at the playhead.
    virtual void choose(bool photo);
    // Loads the files one after another, places the usable ones one after the other from
    // timeline second `at`, and adds them as one undoable step. Runs as a main-thread task.
    virtual void addFiles(const QStringList& files, double at);
    // The same, awaitable.
    QCoro::Task<> addFilesNow(QStringList files, double at);
    // Loads one file as an extra starting at `at` (a photo by its picture, a sound by its
    // first audio stream) and registers its media; nothing when the file cannot be used.
    QCoro::Task<std::optional<CutExtra>> load(QString file, double at);

    // ---- Operations for the AI assistant ----
    // All run on the main thread and refuse with a ready sentence (AgentError::text). Times
    // given out are project seconds to 0.01.
    using Range = std::pair<double, double>;
    // Nothing when the editor can take an edit; else why not.
    Result<std::monostate, AgentError> agentReady() const;
    // Opens `file` as a new project, or appends it (`append` and a project is open), and ends
    // once it has loaded; never drops unsaved edits.
    QCoro::Task<Result<std::monostate, AgentError>> agentOpen(QString file, bool append);
    // {"open", "duration", "playhead", "clips", "overlays", "canUndo", "canRedo", "unsaved",
    // "busy"}; closed or empty: {"open": false, "hint"}.
    QJsonObject agentProject() const;
    // The silent stretches of the clips' sound: quieter than `db` for at least `minLength`
    // seconds, `pad` seconds kept on each side that does not touch a clip's edge.
    QCoro::Task<Result<QList<Range>, AgentError>> agentSilences(double minLength, double db, double pad);
    // Cuts project-time ranges as one undoable step; {"removed", "duration", "clips"}.
    Result<QJsonObject, AgentError> agentCut(const QList<Range>& ranges);
    // Renders (and with `link` uploads, the link then on the clipboard); the saved file's path
    // or the link.
    QCoro::Task<Result<QString, AgentError>> agentExport(bool link);
    // The editor's own undo, or redo.
    Result<std::monostate, AgentError> agentUndo(bool redo);
    // The project's speech in project time, clip after clip; `progress` gets 0…1.
    QCoro::Task<Result<QList<SpokenWord>, AgentError>> agentTranscript(std::function<void(double)> progress);
    // How long agentOpen waits between its checks (240 of them at most).
    std::chrono::milliseconds agentOpenPause {250};

    // Shows files in the file manager; tests look at what would be shown.
    std::function<void(const QStringList&)> reveal;
    // Picks files for choose(); none = cancelled. Tests answer it themselves.
    std::function<QStringList(bool photo)> pickFiles;
    // The name filter of the chooser: pictures for photos, every sound and movie type the
    // system knows for sounds.
    static QString chooserFilter(bool photo);
    // The folder the chooser starts in: the one in use for that kind of file, else Pictures
    // (photos) or Videos (sounds), else home; never the working directory.
    QString chooserFolder(bool photo) const;

    // ---- State read by the tests and the agent ----
    const QList<CutSource>& sources() const { return m_sources; }
    const QList<CutClip>& clips() const { return m_clips; }
    const QList<CutExtra>& extras() const { return m_extras; }
    bool isMuted() const { return m_muted; }
    std::optional<int> selected() const { return m_selected; }
    std::optional<int> selectedExtra() const { return m_selectedExtra; }
    double playhead() const { return m_playhead; }
    const QList<CutProject>& undoStack() const { return m_undoStack; }
    const QList<CutProject>& redoStack() const { return m_redoStack; }
    bool isBusy() const { return m_busy; }
    // A job starts or ends; `writes` is the project a save or a link job writes out, which
    // lets the window close without a question while it is exactly the current project.
    void setBusy(bool busy, std::optional<CutProject> writes = std::nullopt);
    bool isScrubbing() const { return m_scrubbing; }
    bool isDragging() const { return m_editStart.has_value() || m_trimPlayer != nullptr; }
    PlayerControl* player() const { return m_player.get(); }
    PlayerControl* trimPlayer() const { return m_trimPlayer.get(); }
    CutTimeline* timeline() const { return m_timeline; }
    TimelineScroll* scroll() const { return m_scroll; }
    PlayerSurface* surface() const { return m_surface; }
    QString statusText() const;
    QString timeText() const;
    EditorTool* tool(const QString& name) const;
    PillButton* pill(const QString& name) const;
    QSlider* zoomSlider() const { return m_zoomSlider; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct OpenRun {
        QPointer<VideoEditor> editor;
        quint64 serial = 0;
        QStringList files;
        QList<CutSource> loaded;
        static void step(const std::shared_ptr<OpenRun>& run, int index);
    };
    void makeControls();
    // Shows the window in front, restoring it when minimised and leaving it maximised.
    void bringToFront();
    void bindTimeline();
    void resetForNewProject(const QString& title);
    void setStatus(const QString& text);
    void record(const CutProject& before);
    void finishOpen(quint64 serial, QList<CutSource> loaded, int asked);
    void applyAdd(const QString& file, const CutSource& source);
    void flushPendingAdds();
    void zoomBy(int step);
    void told(bool loaded, const QString& file = {}, const QString& why = {});
    // Jobs: start (false = refused), show a step's progress, end with a closing text.
    bool startJob(std::optional<CutProject> writes = std::nullopt);
    void beginProgress(const QString& step);
    void showJobProgress(quint64 job, const QString& step, double progress);
    void endJob(const QString& text);
    QCoro::Task<> runSave();
    QCoro::Task<> runGif();
    QCoro::Task<> runLink();
    QCoro::Task<> runTidy();
    // The waveform peaks of a source, loaded and kept in the timeline when missing.
    QCoro::Task<std::vector<float>> peaksOf(CutSource source);
    // The sources some clip plays from, each once, in source order.
    QList<CutSource> sourcesInUse() const;

    Loader m_load;
    Words m_words;
    std::function<std::unique_ptr<PlayerControl>()> m_makeTrimPlayer;

    QWidget* m_window = nullptr;
    bool m_open = false;
    bool m_closingAsked = false;
    QList<CutSource> m_sources;
    QList<CutClip> m_clips;
    QList<CutExtra> m_extras;
    QHash<QString, CutMedia> m_media;
    std::optional<int> m_selected;
    std::optional<int> m_selectedExtra;
    QList<CutProject> m_undoStack;
    QList<CutProject> m_redoStack;
    std::optional<CutProject> m_editStart;
    std::optional<std::pair<CutProject, QString>> m_exported;
    std::unique_ptr<PlayerControl> m_player;
    std::unique_ptr<PlayerControl> m_trimPlayer;
    QList<CutClip> m_trimStart;
    bool m_muted = false;
    bool m_scrubbing = false;
    // Set while the editor itself moves the player: its answers then do not move the playhead.
    bool m_drivingPlayer = false;
    double m_playhead = 0;
    bool m_busy = false;
    // Which job is current: progress of an ended job is dropped.
    quint64 m_jobSerial = 0;
    std::stop_source m_jobStop;
    QString m_loadingFile;
    std::optional<CutProject> m_busyWrites;
    // Which open is current: a load finishing for an older one changes nothing.
    quint64 m_openSerial = 0;
    bool m_loading = false;
    QList<std::shared_ptr<Thumbnails::Request>> m_thumbRequests;
    quint64 m_thumbSerial = 0;
    // Appends that finished during a timeline drag, applied when it ends.
    QList<std::pair<QString, CutSource>> m_pendingAdds;

    PlayerSurface* m_surface;
    CutTimeline* m_timeline;
    TimelineScroll* m_scroll;
    EditorTool* m_playButton;
    QLabel* m_timeLabel;
    EditorTool* m_splitButton;
    EditorTool* m_deleteButton;
    EditorTool* m_undoButton;
    EditorTool* m_redoButton;
    EditorTool* m_photoButton;
    EditorTool* m_soundButton;
    EditorTool* m_tidyButton;
    EditorTool* m_moreButton;
    StatusLine* m_status;
    ProgressBar* m_bar;
    PillButton* m_saveButton;
    EditorTool* m_muteButton;
    PillButton* m_linkButton;
    PillButton* m_gifButton;
    QSlider* m_zoomSlider;
};
