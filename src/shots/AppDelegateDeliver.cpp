// The second half of the screenshot route: a captured image becomes a finished shot and goes
// where the after-shot switches send it; uploads end with the link on the clipboard.
#include "app/shell/AppDelegate.h"

#include "app/controls/Alert.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/CaptureError.h"
#include "capture/ShotOutput.h"
#include "cloud/Cloud.h"
#include "shots/PinBoard.h"
#include "shots/PreviewWindow.h"
#include "shots/QuickAccess.h"
#include "shots/ShotSteps.h"
#include "shots/ShotTiming.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>
#include <qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

double milliseconds(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

QCoro::Task<> grabTask(QPointer<AppDelegate> self, std::uint64_t delayMs, double scale,
    std::optional<AfterShot> override, AppDelegate::ShotCapture capture)
{
    if (delayMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    if (!self)
        co_return;
    QElapsedTimer clock;
    clock.start();
    qCDebug(shotTiming, "capture at %lld", QDateTime::currentMSecsSinceEpoch());
    QCoro::Task<CaptureResult<QImage>> capturing = capture();
    const CaptureResult<QImage> result = co_await capturing;
    qCDebug(shotTiming, "capture %.1f ms", milliseconds(clock));
    if (!self)
        co_return;
    if (!result.ok()) {
        self->report(result.error().captureError());
        co_return;
    }
    // Finishing runs off the main thread, with the switches read here; the PNG, the longest
    // part, is encoded meanwhile while the shot goes on its way (each use waits for it).
    const ShotOutput::FinishOptions options = ShotOutput::finishOptions();
    QFuture<Shot> finishing = QtConcurrent::run([image = result.value(), scale, options] {
        QElapsedTimer finishClock;
        finishClock.start();
        Shot finished = ShotOutput::finish(image, scale, options);
        qCDebug(shotTiming, "finish %.1f ms", milliseconds(finishClock));
        return finished;
    });
    Shot shot = co_await finishing;
    shot.pendingPng = QtConcurrent::run([image = shot.image] {
        QElapsedTimer encoding;
        encoding.start();
        std::optional<QByteArray> png = Shot::encodePng(image);
        qCDebug(shotTiming, "encode %.1f ms", milliseconds(encoding));
        return png;
    });
    if (self)
        self->deliver(shot, override);
}

QCoro::Task<> uploadTask(QPointer<AppDelegate> self, QByteArray png, std::function<void()> then)
{
    QCoro::Task<CloudResult<QUrl>> uploading = Cloud::shared().upload(png);
    const CloudResult<QUrl> result = co_await uploading;
    if (!result.ok()) {
        Alert(u"Снимок не загрузился"_s, result.error().message(), {u"OK"_s}).run();
        co_return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(result.value().toString(QUrl::FullyEncoded));
    if (self)
        self->shotSteps().toast(u"Ссылка скопирована"_s);
    if (then)
        then();
}

} // namespace

void AppDelegate::grab(std::uint64_t delayMs, double scale, std::optional<AfterShot> override, ShotCapture capture)
{
    grabTask(this, delayMs, scale, override, std::move(capture));
}

void AppDelegate::deliver(const QImage& image, double scale, std::optional<AfterShot> override)
{
    deliver(ShotOutput::finish(image, scale), override);
}

void AppDelegate::deliver(const Shot& shot, std::optional<AfterShot> override)
{
    steps->store(shot);
    if (defaults.boolValue(PrefKey::soundOn))
        steps->chime(defaults.string(PrefKey::soundName));

    const AfterShot after = override ? *override : AfterShot::fromPrefs();
    if (after.copy)
        steps->copy(shot);
    if (after.save) {
        const auto save = [self = QPointer<AppDelegate>(this), shot] {
            QElapsedTimer writing;
            writing.start();
            const bool saved = self && self->steps->save(shot);
            qCDebug(shotTiming, "write %.1f ms", milliseconds(writing));
            if (saved)
                self->steps->toast(u"Снимок сохранён"_s);
        };
        // The file waits for its PNG without holding the main thread, which meanwhile serves
        // the clipboard to whoever pastes.
        if (shot.isPngReady() || !shot.pendingPng.isValid())
            save();
        else
            (void)QFuture<std::optional<QByteArray>>(shot.pendingPng).then(this, [save](std::optional<QByteArray>) {
                save();
            });
    }
    if (after.upload) {
        if (steps->upload)
            steps->upload(shot, {});
        else
            upload(shot, {});
    }
    if (after.pin)
        pins->pin(shot.image, QSizeF(shot.image.width() / shot.scale, shot.image.height() / shot.scale));
    if (after.overlay)
        quick->show(shot);
    if (after.annotate)
        preview->show(shot);
}

void AppDelegate::upload(const Shot& shot, std::function<void()> then)
{
    if (!Cloud::shared().defaults.contains(PrefKey::email)) {
        // Signed out: once the sign-in completes, the same shot goes up with the same ending.
        QPointer<AppDelegate> self(this);
        askSignIn([self, shot, then] {
            if (self)
                self->upload(shot, then);
        });
        return;
    }
    const std::optional<QByteArray> png = shot.pngData();
    if (!png)
        return;
    steps->toast(u"Загружаю…"_s);
    uploadTask(this, *png, std::move(then));
}

ShotSteps& AppDelegate::shotSteps()
{
    return *steps;
}
