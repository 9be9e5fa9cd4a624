#pragma once

#include "app/base/SharedInstance.h"
#include "library/ClipCapture.h"
#include "library/ClipItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ClipboardWatch;
class ClipWriter;
class QTimer;
struct ActiveApp;

// The clipboard history: one record per distinct thing the user copied, newest first, kept
// in "index.json" and side files in the history folder (ClipFiles::folder()). It watches the
// clipboard, skips what the capture rules skip, brings a repeated copy back to the front,
// prunes by age ("clip.keep") and to 3,000 unpinned records, and writes a record back for
// pasting without recording that write. Every change is announced as
// AppNotifier::clipsChanged and saved once, 1 s after the last change of a burst.
//
// Files never fail loudly: an unreadable index gives an empty history (and is kept aside as
// "index.json.bad" until the next save), a write that fails is retried by the next save. Writes run on one
// background writer; a dropped record's files go only after an index without it is on disk.
//
// Main thread only. One per process; tests may make their own.
class ClipStore : public QObject {
    Q_OBJECT
public:
    static ClipStore& shared() { return SharedInstance<ClipStore>::get(); }
    static void setShared(ClipStore* replacement) { SharedInstance<ClipStore>::replace(replacement); }

    ClipStore();
    ~ClipStore() override;

    // Retention by "clip.keep" index, in days (0: forever), and the labels of the choices.
    static const QList<int>& keepDays();
    static const QStringList& keepNames();
    static inline constexpr int maxUnpinned = 3000;
    static const QStringList& defaultIgnoredApps() { return ClipCapture::defaultIgnoredApps(); }
    // The side file of record `id` with `extension` ("txt", "rtf", "html", "png"); it may not
    // exist.
    static QString file(const QString& id, const QString& extension);
    // The folder that holds the history's own copies of a record's files.
    static QString copiesFolder(const QString& id);
    static QString indexFile();

    // Loads the index, prunes and starts watching the clipboard; a second call does nothing.
    virtual void start();
    // Writes a pending save at once and waits for the writer, before returning.
    virtual void flush();

    const QList<ClipItem>& items() const { return list; }

    // Drops records older than the retention and unpinned ones past the 3,000th.
    void prune();
    // The whole text of a record (its "txt" side file when long; `text` when that is gone).
    QString fullText(const ClipItem& item) const;
    // Puts a record on the clipboard (`plain`: as plain text only) and makes it the newest;
    // that write is not recorded. False, with the clipboard left as it was and the record
    // left in place, when an image's file is gone.
    bool write(const ClipItem& item, bool plain);
    void touch(const QString& id);
    void togglePin(const QString& id);
    void remove(const QString& id);
    // Deletes every unpinned record.
    void clear();

    // Looks at the clipboard now: a change that passes the rules is read off the main thread
    // and filed when it arrives.
    void poll();
    // Files a captured record: a repeat of an existing signature moves that one to the front;
    // new content gets its side files written (and its private temporary files copied).
    // `characters`: a text's length when already counted.
    void insert(
        ClipItem item, const QList<ClipCapture::Extra>& extras, std::optional<qsizetype> characters = std::nullopt);

    // A text record's length in characters (user-perceived), counted once per record: at its
    // capture, else off the main thread when first asked for. None while it is being counted;
    // charactersCounted follows.
    std::optional<qsizetype> characters(const ClipItem& item);

    // For tests: the present time, and the function that commits the index file.
    void setClock(std::function<QDateTime()> clock) { now = std::move(clock); }
    void setIndexCommit(std::function<bool(const QString& path, const QByteArray& bytes)> commit);
    // Captures read or converting right now.
    int capturesRunning() const { return running; }

Q_SIGNALS:
    void charactersCounted(const QString& id, qsizetype characters);

private:
    friend struct ClipStoreCapture;
    void changed();
    void save();
    void fileCaptured(ClipItem item, const QList<ClipCapture::Extra>& extras, std::optional<qsizetype> characters,
        const std::optional<ActiveApp>& app);
    void dropLater(const QList<ClipItem>& dropped);
    void forgetPending(const QStringList& paths);
    std::optional<QByteArray> sideFile(const QString& id, const QString& extension) const;
    void load();

    QList<ClipItem> list;
    quint64 lastCount = 0;
    std::optional<quint64> ownCount;
    std::unique_ptr<ClipboardWatch> watch;
    QTimer* timer = nullptr;
    // Alive while a save waits for its moment; destroying it cancels that save.
    std::unique_ptr<QObject> saveTicket;
    std::unique_ptr<ClipWriter> writer;
    std::function<QDateTime()> now;
    std::function<bool(const QString&, const QByteArray&)> commitIndex;
    // Records whose files go once an index without them is on disk: dropped since the last
    // save, and (touched only by the writer's jobs, or after draining it) left over by a
    // save that failed.
    QStringList droppedIds;
    std::shared_ptr<QStringList> leftToDrop;
    // Side files queued for the writer, readable before they reach the disk.
    QHash<QString, QByteArray> unwritten;
    // Text lengths by record id (kept in memory only), and the records being counted now.
    QHash<QString, qsizetype> counts;
    QSet<QString> counting;
    int running = 0;
};
