#include "shots/QuickAccess.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/Capture.h"
#include "cloud/Cloud.h"
#include "platform/Screens.h"
#include "shots/QuickCardSize.h"
#include "shots/cards/QuickCard.h"
#include "shots/cards/QuickContent.h"
#include "shots/cards/QuickPanel.h"
#include "shots/cards/QuickStack.h"
#include "shots/cards/VideoThumb.h"

#include <QPropertyAnimation>

#include <qcorotask.h>

#include <cmath>

namespace {

QCoro::Task<> videoCardTask(QPointer<QuickAccess> stack, QString video, double duration, bool mayUpload)
{
    // The task is held in a variable: g++ 12 destroys the temporaries of a co_await
    // expression twice.
    QCoro::Task<std::optional<QImage>> making = VideoThumb::makeLater(video, duration);
    const std::optional<QImage> picture = co_await making;
    if (!stack)
        co_return;
    const QImage image = picture.value_or(QImage());
    auto* card = new QuickCard(QuickContent::ofVideo(video, duration), image, QuickAccess::size(image), stack);
    const QPointer<QuickCard> shown(card);
    stack->present(card);
    if (mayUpload && shown && PrefStore::shared().boolValue(PrefKey::recAutoUpload)
        && Cloud::shared().defaults.contains(QLatin1String(PrefKey::email)))
        shown->uploadVideo();
}

} // namespace

QuickAccess::QuickAccess() = default;

QuickAccess::~QuickAccess()
{
    // The cards are children; their windows and keys go with them.
    for (QuickCard* card : m_cards)
        card->disarm();
}

QSize QuickAccess::size(const QImage& picture)
{
    const long long index = PrefStore::shared().intValue(PrefKey::quickSize);
    if (!picture.isNull())
        return QuickCardSize::of(picture.size(), index);
    const QSize wide = QuickCardSize::of(QSize(16, 9), index);
    return {wide.width(), static_cast<int>(std::lround(wide.width() * 0.5625))};
}

void QuickAccess::show(const Shot& shot)
{
    present(new QuickCard(QuickContent::ofShot(shot), shot.image, size(shot.image), this));
}

void QuickAccess::show(const QString& video, double duration)
{
    showVideo(video, duration, true);
}

void QuickAccess::showEarlier(const QString& video, double duration)
{
    showVideo(video, duration, false);
}

void QuickAccess::showVideo(const QString& video, double duration, bool mayUpload)
{
    videoCardTask(this, video, duration, mayUpload);
}

void QuickAccess::present(QuickCard* card)
{
    card->setParent(this);
    m_cards.append(card);
    layout();
    if (!m_cards.contains(card))
        return; // too tall for the screen: closed before it was ever shown
    QuickPanel* window = card->window();
    const QPoint place = window->pos();
    window->move(place + QPoint(0, slideDistance));
    window->setWindowOpacity(0);
    window->show();
    window->raise();

    auto* fade = new QPropertyAnimation(window, "windowOpacity", window);
    fade->setDuration(slideMs);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    auto* slide = new QPropertyAnimation(window, "pos", window);
    slide->setDuration(slideMs);
    slide->setEndValue(place);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    m_moves.insert(card, slide);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void QuickAccess::close(QuickCard* card)
{
    if (!card)
        return;
    card->markClosed();
    card->disarm();
    card->releaseKeys();
    m_cards.removeAll(card);
    if (QAbstractAnimation* move = m_moves.take(card))
        move->stop();
    QuickPanel* window = card->window();
    if (window->isVisible()) {
        window->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* fade = new QPropertyAnimation(window, "windowOpacity", window);
        fade->setDuration(fadeMs);
        fade->setEndValue(0.0);
        fade->setEasingCurve(QEasingCurve::InCubic);
        const QPointer<QuickCard> gone(card);
        connect(fade, &QAbstractAnimation::finished, this, [gone] {
            if (gone) {
                gone->window()->hide();
                gone->deleteLater();
            }
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        card->deleteLater();
    }
    layout();
}

void QuickAccess::layout()
{
    const PrefStore& prefs = PrefStore::shared();
    const std::optional<ScreenInfo> screen
        = prefs.boolValue(PrefKey::quickActiveScreen) ? Capture::screenUnderCursor() : Screens::primary();
    if (!screen)
        return;
    QList<QSize> sizes;
    for (auto it = m_cards.crbegin(); it != m_cards.crend(); ++it)
        sizes.append((*it)->window()->size());
    const QuickStack::Placement placement
        = QuickStack::place(screen->available, sizes, prefs.intValue(PrefKey::quickPosition) == 0);
    const QList<QuickCard*> newestFirst(m_cards.crbegin(), m_cards.crend());
    for (int i = 0; i < placement.frames.size(); ++i)
        moveTo(newestFirst[i], placement.frames[i].topLeft());
    if (placement.firstMisfit >= 0)
        close(newestFirst[placement.firstMisfit]); // lays the rest out again
}

void QuickAccess::moveTo(QuickCard* card, const QPoint& target)
{
    QuickPanel* window = card->window();
    QPointer<QAbstractAnimation> running = m_moves.value(card);
    auto* runningMove = qobject_cast<QPropertyAnimation*>(running.data());
    if (runningMove && runningMove->state() == QAbstractAnimation::Running) {
        if (runningMove->endValue().toPoint() == target)
            return;
        runningMove->stop();
    }
    if (!window->isVisible() || window->pos() == target) {
        window->move(target);
        return;
    }
    auto* move = new QPropertyAnimation(window, "pos", window);
    move->setDuration(slideMs);
    move->setEndValue(target);
    move->setEasingCurve(QEasingCurve::InOutCubic);
    m_moves.insert(card, move);
    move->start(QAbstractAnimation::DeleteWhenStopped);
}
