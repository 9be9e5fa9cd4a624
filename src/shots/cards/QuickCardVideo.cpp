// The actions of a recording's card: the share link, the GIF beside the file, the file
// manager and the editor.
#include "shots/cards/QuickCard.h"

#include "app/controls/Opener.h"
#include "app/controls/Toast.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "cloud/Cloud.h"
#include "shots/QuickAccess.h"
#include "video/VideoGIF.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

void copyLink(const QUrl& link)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(link.toString(QUrl::FullyEncoded));
    Toast::show(u"Ссылка на запись скопирована"_s);
}

bool isWebLink(const QUrl& link)
{
    const QString scheme = link.scheme().toLower();
    return link.isValid() && (scheme == "http"_L1 || scheme == "https"_L1);
}

} // namespace

// The upload goes on when the card is closed meanwhile, but its ending then shows nothing: no
// link on the clipboard, no notice, no browser.
QCoro::Task<> QuickCard::uploadVideoTask(QPointer<QuickCard> card, QString file, double duration)
{
    auto progress = [card](double fraction) {
        if (card)
            QTimer::singleShot(0, card.data(), [card, fraction] {
                if (card && card->isUploading())
                    card->setProgress(fraction);
            });
    };
    QCoro::Task<CloudResult<QUrl>> uploading = Cloud::shared().uploadVideo(file, duration, progress);
    const CloudResult<QUrl> result = co_await uploading;
    // A card fading out after its close is closed already.
    if (!card || card->isClosed()) {
        // A sign-in the service refused still signs out: the stored account no longer works.
        if (!result.ok() && result.error().is(CloudError::Kind::notSignedIn))
            Cloud::shared().signOut();
        co_return;
    }
    card->finishUpload(result.ok() ? std::optional<QUrl>(result.value()) : std::nullopt);
    if (result.ok()) {
        const QUrl link = result.value();
        copyLink(link);
        if (PrefStore::shared().boolValue(PrefKey::afterRecOpen) && isWebLink(link))
            Opener::open(link);
        if (PrefStore::shared().boolValue(PrefKey::quickCloseUpload))
            card->dismiss();
        co_return;
    }
    if (result.error().is(CloudError::Kind::notSignedIn)) {
        Cloud::shared().signOut();
        card->askSignIn();
        co_return;
    }
    Toast::show(u"Запись не загрузилась: "_s + result.error().message());
}

QCoro::Task<> QuickCard::makeGifTask(QPointer<QuickCard> card, QString file)
{
    // Tasks are held in variables: g++ 12 destroys the temporaries of a co_await expression
    // twice.
    QCoro::Task<Result<CutSource, CutError>> loading = CutSource::loadLater(file);
    const Result<CutSource, CutError> loaded = co_await loading;
    if (!loaded.ok()) {
        Toast::show(loaded.error().message());
    } else {
        const CutSource& source = loaded.value();
        const QString gif = VideoGIF::outputURL(file);
        QList<CutSource> sources;
        sources.append(source);
        QList<CutClip> clips;
        clips.append(CutClip {0, source.start, source.end, 0});
        QCoro::Task<Result<bool, VideoGIF::Failure>> writing
            = VideoGIF::exportGif(sources, clips, gif, VideoGIF::Progress());
        const Result<bool, VideoGIF::Failure> written = co_await writing;
        if (written.ok())
            Opener::reveal({gif});
        else
            Toast::show(written.error().message());
    }
    if (card)
        card->m_gifRunning = false;
}

void QuickCard::finishUpload(std::optional<QUrl> link)
{
    m_uploading = false;
    setProgress(std::nullopt);
    if (link)
        m_link = *link;
}

void QuickCard::askSignIn()
{
    const QPointer<QuickCard> self(this);
    if (m_owner && m_owner->signIn)
        m_owner->signIn([self] {
            if (self)
                self->uploadVideo();
        });
}

void QuickCard::uploadVideo()
{
    if (!m_content.isVideo() || m_uploading)
        return;
    if (!m_link.isEmpty()) {
        copyLink(m_link);
        return;
    }
    if (!Cloud::shared().defaults.contains(QLatin1String(PrefKey::email))) {
        askSignIn();
        return;
    }
    m_uploading = true;
    setProgress(0.0);
    uploadVideoTask(this, m_content.video, m_content.duration);
}

void QuickCard::makeGIF()
{
    if (!m_content.isVideo() || m_gifRunning)
        return;
    m_gifRunning = true;
    Toast::show(u"Собираю GIF…"_s);
    makeGifTask(this, m_content.video);
}

void QuickCard::reveal()
{
    if (m_content.isVideo())
        Opener::reveal({m_content.video});
}

void QuickCard::editVideo()
{
    if (!m_content.isVideo())
        return;
    if (m_owner && m_owner->onEditVideo)
        m_owner->onEditVideo(m_content.video);
    if (!m_uploading)
        dismiss();
}
