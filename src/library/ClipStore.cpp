#include "library/ClipStore.h"

#include "app/base/AppNotifier.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/Shot.h"
#include "library/ClipFiles.h"
#include "library/ClipIndex.h"
#include "library/ClipPasteData.h"
#include "library/ClipText.h"
#include "library/ClipWriter.h"
#include "platform/ActiveApp.h"
#include "platform/ClipboardReader.h"
#include "platform/ClipboardWatch.h"
#include "platform/Folders.h"
#include "platform/MemoryTrim.h"
#include "platform/SleepAwareDelay.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTask>

#include <algorithm>
#include <limits>

namespace {

const QStringList sideExtensions {
    QStringLiteral("txt"), QStringLiteral("rtf"), QStringLiteral("html"), QStringLiteral("png")};

// Whether `path` lies in the product's private temporary folder, whose files go away later.
bool isPrivateTemporary(const QString& path)
{
    const QString temporary = Folders::temporary();
    if (temporary.isEmpty())
        return false;
    const QString root = QFileInfo(temporary).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !root.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

void deleteFilesOf(const QStringList& ids)
{
    for (const QString& id : ids) {
        for (const QString& extension : sideExtensions)
            QFile::remove(ClipStore::file(id, extension));
        QDir(ClipStore::copiesFolder(id)).removeRecursively();
    }
}

// What a successful save of the index lets go: the files of the records it left out, and the
// copy of a damaged index kept since the last start (the records it held are gone now).
void afterCommit(const QStringList& droppedIds)
{
    deleteFilesOf(droppedIds);
    QFile::remove(ClipStore::indexFile() + QLatin1String(".bad"));
}

// The records whose files lie in the folder but which the index does not hold.
QStringList strayIds(const QString& folder, const QList<ClipItem>& items)
{
    QSet<QString> known;
    for (const ClipItem& item : items)
        known.insert(item.id);
    QSet<QString> stray;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString id = entry.isDir() ? entry.fileName() : entry.completeBaseName();
        if (ClipItem::isCanonicalId(id) && !known.contains(id))
            stray.insert(id);
    }
    return QStringList(stray.begin(), stray.end());
}

} // namespace

struct ClipStoreCapture {
    // `own`: the shot this process offers, read from itself; its PNG may still be in the
    // making, and is waited for here, off the main thread.
    static QCoro::Task<> run(
        QPointer<ClipStore> store, ClipCapture::Rules rules, std::optional<ActiveApp> app, std::optional<Shot> own)
    {
        ++store->running;
        QFuture<std::optional<ClipCapture::Captured>> reading = QtConcurrent::run([rules, own] {
            if (own) {
                ClipboardContents contents;
                contents.answered = true;
                contents.targets = {QStringLiteral("image/png")};
                if (const std::optional<QByteArray> png = own->pngData())
                    contents.data.insert(QStringLiteral("image/png"), *png);
                return ClipCapture::fromContents(contents);
            }
            const ClipboardContents contents = ClipboardReader::read(
                [&](const ClipboardContents& soFar) { return ClipCapture::nextToRead(soFar, rules); });
            return ClipCapture::fromContents(contents);
        });
        const std::optional<ClipCapture::Captured> captured = co_await reading;
        if (!store)
            co_return;
        --store->running;
        if (captured)
            store->fileCaptured(captured->item, captured->extras, captured->characters, app);
    }
};

ClipStore::ClipStore()
    : writer(std::make_unique<ClipWriter>())
    , now([] { return QDateTime::currentDateTimeUtc(); })
    , commitIndex(&ClipFiles::writeWhole)
    , leftToDrop(std::make_shared<QStringList>())
{
}

ClipStore::~ClipStore()
{
    writer->drain();
}

const QList<int>& ClipStore::keepDays()
{
    static const QList<int> days {1, 7, 30, 365, 0};
    return days;
}

const QStringList& ClipStore::keepNames()
{
    static const QStringList names {QStringLiteral("День"), QStringLiteral("Неделя"), QStringLiteral("Месяц"),
        QStringLiteral("Год"), QStringLiteral("Бесконечно")};
    return names;
}

QString ClipStore::file(const QString& id, const QString& extension)
{
    return ClipFiles::folder() + QLatin1Char('/') + id + QLatin1Char('.') + extension;
}

QString ClipStore::copiesFolder(const QString& id)
{
    return ClipFiles::folder() + QLatin1Char('/') + id;
}

QString ClipStore::indexFile()
{
    return ClipFiles::folder() + QLatin1String("/index.json");
}

void ClipStore::setIndexCommit(std::function<bool(const QString&, const QByteArray&)> commit)
{
    commitIndex = std::move(commit);
}

void ClipStore::start()
{
    if (timer)
        return;
    load();
    // Parsing a large index leaves megabytes of freed heap behind.
    MemoryTrim::releaseFreed();
    prune();
    watch = ClipboardWatch::create();
    // Whatever is on the clipboard now was copied before the history ran: never recorded.
    lastCount = watch->changeCount();
    connect(watch.get(), &ClipboardWatch::changed, this, &ClipStore::poll);
    timer = new QTimer(this);
    timer->setInterval(500);
    timer->setTimerType(Qt::CoarseTimer);
    connect(timer, &QTimer::timeout, this, &ClipStore::poll);
    timer->start();
}

void ClipStore::load()
{
    const QString folder = ClipFiles::folder();
    ClipFiles::ensureFolder(folder);
    QFile index(indexFile());
    if (!index.exists())
        return;
    const bool opened = index.open(QIODevice::ReadOnly);
    const ClipIndex::Decoded decoded = ClipIndex::decode(opened ? index.readAll() : QByteArray());
    index.close();
    list = decoded.items;
    if (decoded.damaged || !opened) {
        // Kept for a look until the next save replaces the index; that save also removes the
        // files of every record that could not be read.
        const QString bad = indexFile() + QLatin1String(".bad");
        QFile::remove(bad);
        QFile::copy(indexFile(), bad);
        QFile::setPermissions(bad, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        droppedIds += strayIds(folder, list);
    }
}

void ClipStore::flush()
{
    writer->drain();
    // Every queued side file is on disk now (or failed for good).
    unwritten.clear();
    if (!saveTicket)
        return;
    saveTicket.reset();
    const QByteArray bytes = ClipIndex::encode(list);
    *leftToDrop += std::exchange(droppedIds, {});
    ClipFiles::ensureFolder(ClipFiles::folder());
    if (commitIndex(indexFile(), bytes))
        afterCommit(std::exchange(*leftToDrop, {}));
}

void ClipStore::changed()
{
    Q_EMIT AppNotifier::shared().clipsChanged();
    saveTicket = std::make_unique<QObject>();
    SleepAwareDelay::after(std::chrono::milliseconds(1000), saveTicket.get(), [this] {
        saveTicket.reset();
        save();
    });
}

void ClipStore::save()
{
    const QByteArray bytes = ClipIndex::encode(list);
    writer->enqueue([bytes, dropped = std::exchange(droppedIds, {}), left = leftToDrop, commit = commitIndex] {
        // Records that an index failed to leave out wait for the next one that succeeds.
        *left += dropped;
        ClipFiles::ensureFolder(ClipFiles::folder());
        if (commit(indexFile(), bytes))
            afterCommit(std::exchange(*left, {}));
    });
}

void ClipStore::dropLater(const QList<ClipItem>& dropped)
{
    for (const ClipItem& item : dropped) {
        droppedIds << item.id;
        counts.remove(item.id);
        for (const QString& extension : sideExtensions)
            unwritten.remove(file(item.id, extension));
    }
}

void ClipStore::prune()
{
    const long long index = std::clamp<long long>(PrefStore::shared().intValue(PrefKey::clipKeep), 0, 4);
    const int days = keepDays().at(int(index));
    const QDateTime cutoff = days == 0 ? QDateTime() : now().addSecs(-qint64(days) * 86400);
    QList<ClipItem> kept;
    QList<ClipItem> dropped;
    kept.reserve(list.size());
    int unpinned = 0;
    for (ClipItem& item : list) {
        if (item.pinned) {
            kept.append(std::move(item));
            continue;
        }
        ++unpinned;
        if ((cutoff.isValid() && item.date < cutoff) || unpinned > maxUnpinned)
            dropped.append(std::move(item));
        else
            kept.append(std::move(item));
    }
    list = std::move(kept);
    if (dropped.isEmpty())
        return;
    dropLater(dropped);
    changed();
}

void ClipStore::insert(ClipItem item, const QList<ClipCapture::Extra>& extras, std::optional<qsizetype> characters)
{
    const auto same = std::find_if(list.begin(), list.end(), [&](const ClipItem& i) { return i.sig == item.sig; });
    if (same == list.end()) {
        item.bytes = item.text.toUtf8().size();
        QList<std::pair<QString, QByteArray>> writes;
        for (const ClipCapture::Extra& extra : extras) {
            const QString path = file(item.id, extra.extension);
            writes.append({path, extra.bytes});
            unwritten.insert(path, extra.bytes);
            item.bytes += extra.bytes.size();
        }
        // A file of our private temporary folder goes away later: the record keeps its own copy.
        QList<std::pair<QString, QString>> copies;
        if (item.kind == ClipItem::Kind::file && item.files) {
            for (QString& path : *item.files) {
                if (!isPrivateTemporary(path))
                    continue;
                const QString copy = copiesFolder(item.id) + QLatin1Char('/') + QFileInfo(path).fileName();
                copies.append({path, copy});
                item.bytes += QFileInfo(path).size();
                path = copy;
            }
        }
        if (!writes.isEmpty() || !copies.isEmpty()) {
            const QPointer<ClipStore> self(this);
            writer->enqueue([self, writes, copies] {
                ClipFiles::ensureFolder(ClipFiles::folder());
                QStringList done;
                for (const auto& [path, bytes] : writes) {
                    ClipFiles::writeWhole(path, bytes);
                    done << path;
                }
                for (const auto& [from, to] : copies)
                    ClipFiles::copyWhole(from, to);
                QMetaObject::invokeMethod(
                    self, [self, done] { self->forgetPending(done); }, Qt::QueuedConnection);
            });
        }
    } else {
        ClipItem old = std::move(*same);
        list.erase(same);
        old.date = item.date;
        if (item.app)
            old.app = item.app;
        if (item.appName)
            old.appName = item.appName;
        item = std::move(old);
    }
    if (characters && item.kind == ClipItem::Kind::text)
        counts.insert(item.id, *characters);
    list.prepend(std::move(item));
    prune();
    changed();
}

void ClipStore::forgetPending(const QStringList& paths)
{
    for (const QString& path : paths)
        unwritten.remove(path);
}

void ClipStore::fileCaptured(ClipItem item, const QList<ClipCapture::Extra>& extras,
    std::optional<qsizetype> characters, const std::optional<ActiveApp>& app)
{
    item.id = ClipItem::newId();
    item.date = now();
    item.pinned = false;
    if (app) {
        item.app = app->id;
        item.appName = app->name;
    }
    insert(std::move(item), extras, characters);
}

std::optional<qsizetype> ClipStore::characters(const ClipItem& item)
{
    if (const auto known = counts.constFind(item.id); known != counts.cend())
        return *known;
    if (counting.contains(item.id))
        return std::nullopt;
    counting.insert(item.id);
    std::optional<QByteArray> pending;
    const QString path = file(item.id, QStringLiteral("txt"));
    if (item.isLong) {
        if (const auto queued = unwritten.constFind(path); queued != unwritten.cend())
            pending = *queued;
    }
    QtConcurrent::run([text = item.text, isLong = item.isLong, pending, path] {
        QString whole = text;
        if (isLong) {
            QFile side(path);
            if (pending)
                whole = QString::fromUtf8(*pending);
            else if (side.open(QIODevice::ReadOnly))
                whole = QString::fromUtf8(side.readAll());
        }
        return ClipText::graphemeCount(whole, std::numeric_limits<qsizetype>::max() - 1);
    }).then(this, [this, id = item.id](qsizetype count) {
        counting.remove(id);
        if (std::none_of(list.cbegin(), list.cend(), [&](const ClipItem& i) { return i.id == id; }))
            return;
        counts.insert(id, count);
        Q_EMIT charactersCounted(id, count);
    });
    return std::nullopt;
}

std::optional<QByteArray> ClipStore::sideFile(const QString& id, const QString& extension) const
{
    const QString path = file(id, extension);
    if (const auto pending = unwritten.constFind(path); pending != unwritten.cend())
        return *pending;
    QFile side(path);
    if (!side.open(QIODevice::ReadOnly))
        return std::nullopt;
    return side.readAll();
}

QString ClipStore::fullText(const ClipItem& item) const
{
    if (!item.isLong)
        return item.text;
    const std::optional<QByteArray> whole = sideFile(item.id, QStringLiteral("txt"));
    return whole ? QString::fromUtf8(*whole) : item.text;
}

bool ClipStore::write(const ClipItem& item, bool plain)
{
    std::unique_ptr<QMimeData> data = ClipPasteData::make(
        item, plain, fullText(item), [&](const QString& extension) { return sideFile(item.id, extension); });
    if (!data)
        return false;
    QGuiApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
    if (watch) {
        lastCount = watch->settledCount();
        ownCount = lastCount;
    }
    touch(item.id);
    return true;
}

void ClipStore::touch(const QString& id)
{
    const auto at = std::find_if(list.begin(), list.end(), [&](const ClipItem& i) { return i.id == id; });
    if (at == list.end())
        return;
    ClipItem item = std::move(*at);
    list.erase(at);
    item.date = now();
    list.prepend(std::move(item));
    changed();
}

void ClipStore::togglePin(const QString& id)
{
    const auto at = std::find_if(list.begin(), list.end(), [&](const ClipItem& i) { return i.id == id; });
    if (at == list.end())
        return;
    at->pinned = !at->pinned;
    changed();
}

void ClipStore::remove(const QString& id)
{
    const auto at = std::find_if(list.begin(), list.end(), [&](const ClipItem& i) { return i.id == id; });
    if (at == list.end())
        return;
    const ClipItem item = *at;
    list.erase(at);
    dropLater({item});
    changed();
}

void ClipStore::clear()
{
    QList<ClipItem> kept;
    QList<ClipItem> dropped;
    for (ClipItem& item : list)
        (item.pinned ? kept : dropped).append(std::move(item));
    list = std::move(kept);
    dropLater(dropped);
    changed();
}

void ClipStore::poll()
{
    if (!watch)
        return;
    const quint64 count = watch->changeCount();
    if (count == lastCount)
        return;
    lastCount = count;
    PrefStore& prefs = PrefStore::shared();
    if (!prefs.boolValue(PrefKey::clipHistory))
        return;
    if (ownCount && count == *ownCount)
        return;
    // The program in front is taken now, at the change, not when the slow read ends.
    const std::optional<ActiveApp> app = ActiveApp::current();
    const QStringList ignored
        = prefs.contains(PrefKey::clipIgnoreApps) ? prefs.stringList(PrefKey::clipIgnoreApps) : defaultIgnoredApps();
    if (app && app->id && ignored.contains(*app->id))
        return;
    const ClipCapture::Rules rules {
        prefs.boolValue(PrefKey::clipIgnoreConcealed), prefs.boolValue(PrefKey::clipIgnoreTransient)};
    ClipStoreCapture::run(QPointer<ClipStore>(this), rules, app, Shot::onClipboard());
}
