// A quick-access card: what both kinds share (the panel, the keys, the timer, the drag-out)
// and the actions of a shot card. A recording's own actions are in QuickCardVideo.cpp.
#include "shots/cards/QuickCard.h"

#include "app/base/RecordResultWindow.h"
#include "app/controls/Opener.h"
#include "app/controls/Toast.h"
#include "app/hotkeys/Hotkey.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/ShotCopies.h"
#include "platform/SleepAwareDelay.h"
#include "shots/QuickAccess.h"
#include "shots/cards/QuickKeys.h"
#include "shots/cards/QuickPanel.h"
#include "shots/cards/QuickView.h"

#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The one card that holds the keys, and its grabs.
QPointer<QuickCard> gKeyed;
std::vector<Hotkey>& heldKeys()
{
    static std::vector<Hotkey> keys;
    return keys;
}

bool optionHeldNow()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

} // namespace

QuickCard::QuickCard(QuickContent content, const QImage& picture, QSize size, QuickAccess* owner)
    : QObject(owner)
    , m_content(std::move(content))
    , m_owner(owner)
    , m_window(new QuickPanel(size))
{
    m_view = new QuickView(this, picture, m_window);
    m_view->setGeometry(0, 0, size.width(), size.height());
    if (m_content.isVideo())
        m_view->setBadge(RecordResultWindow::clock(m_content.duration));
    buildControls();
    arm();
}

QuickCard::~QuickCard()
{
    releaseKeys();
    delete m_window;
    if (!m_heldCopy.isEmpty())
        ShotCopies::release(m_heldCopy);
}

void QuickCard::buildControls()
{
    const QPointer<QuickCard> self(this);
    const auto weakly = [self](void (QuickCard::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    QList<QuickView::Button> buttons;
    if (m_content.isVideo()) {
        buttons = {
            {u"doc.on.doc"_s, u"Скопировать файл (Ctrl+C)"_s, weakly(&QuickCard::copyContent)},
            {u"folder"_s, u"Показать в файловом менеджере (Ctrl+F)"_s, weakly(&QuickCard::reveal)},
            {u"scissors"_s, u"Редактировать (Ctrl+E)"_s, weakly(&QuickCard::editVideo)},
            {u"photo.on.rectangle"_s, u"Сохранить GIF (Ctrl+Shift+G)"_s, weakly(&QuickCard::makeGIF)},
            {u"link"_s, u"Загрузить и скопировать ссылку (Ctrl+U)"_s, weakly(&QuickCard::uploadVideo)},
        };
    } else {
        buttons = {
            {u"doc.on.doc"_s, u"Скопировать (Ctrl+C)"_s, weakly(&QuickCard::copyContent)},
            {u"square.and.arrow.down"_s, u"Сохранить (Ctrl+S)"_s,
                [self] {
                    if (self)
                        self->save(optionHeldNow());
                }},
            {u"pencil.tip"_s, u"Разметить (Ctrl+E)"_s, weakly(&QuickCard::annotate)},
            {u"link"_s, u"Загрузить и скопировать ссылку (Ctrl+U)"_s, weakly(&QuickCard::upload)},
            {u"pin"_s, u"Закрепить на экране (Ctrl+P)"_s, weakly(&QuickCard::pin)},
        };
    }
    m_view->addControls(buttons, weakly(&QuickCard::dismiss));
}

bool QuickCard::isHovered() const
{
    return m_view->isHovered();
}

void QuickCard::markClosed()
{
    m_closed = true;
}

void QuickCard::dismiss()
{
    if (!m_dragging && m_owner)
        m_owner->close(this);
}

void QuickCard::copyContent()
{
    if (m_content.isVideo()) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(m_content.video)});
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setMimeData(data);
        Toast::show(u"Скопировано"_s);
        return;
    }
    // The clipboard's file modes write a copy first; the notice waits until it is offered.
    QFuture<bool> copied = m_content.shot->copyToPasteboard();
    (void)copied.then(this, [](bool offered) {
        if (offered)
            Toast::show(u"Скопировано"_s);
    });
}

void QuickCard::open()
{
    if (m_content.isVideo())
        Opener::open(QUrl::fromLocalFile(m_content.video));
    else
        annotate();
}

void QuickCard::save(bool otherWay)
{
    if (m_content.isVideo())
        return;
    const QPointer<QuickCard> self(this);
    const Shot shot = *m_content.shot;
    const bool ask = PrefStore::shared().intValue(PrefKey::quickSaveAsk) == 1;
    if (ask != otherWay) {
        shot.save(nullptr); // returns once the dialog is answered
    } else if (shot.saveToExport()) {
        Toast::show(u"Сохранено"_s);
    }
    if (self)
        dismiss();
}

void QuickCard::annotate()
{
    if (m_content.isVideo())
        return;
    if (m_owner && m_owner->onAnnotate)
        m_owner->onAnnotate(*m_content.shot);
    dismiss();
}

void QuickCard::upload()
{
    if (m_content.isVideo())
        return;
    const QPointer<QuickCard> self(this);
    if (m_owner && m_owner->onUpload) {
        m_owner->onUpload(*m_content.shot, [self] {
            if (self && PrefStore::shared().boolValue(PrefKey::quickCloseUpload))
                self->dismiss();
        });
    }
}

void QuickCard::pin()
{
    if (m_content.isVideo())
        return;
    if (m_owner && m_owner->onPin)
        m_owner->onPin(*m_content.shot);
    dismiss();
}

bool QuickCard::perform(std::uint32_t keyCode, std::uint32_t modifiers)
{
    using QuickKeys::Action;
    switch (QuickKeys::action(m_content.isVideo(), keyCode, modifiers)) {
    case Action::none:
        return false;
    case Action::copy:
        copyContent();
        break;
    case Action::save:
        save(false);
        break;
    case Action::saveOther:
        save(true);
        break;
    case Action::annotate:
        annotate();
        break;
    case Action::upload:
        m_content.isVideo() ? uploadVideo() : upload();
        break;
    case Action::pin:
        pin();
        break;
    case Action::open:
        open();
        break;
    case Action::close:
        dismiss();
        break;
    case Action::reveal:
        reveal();
        break;
    case Action::makeGif:
        makeGIF();
        break;
    case Action::editVideo:
        editVideo();
        break;
    }
    return true;
}

void QuickCard::arm()
{
    const std::uint64_t token = ++m_armed;
    const PrefStore& prefs = PrefStore::shared();
    if (!prefs.boolValue(PrefKey::quickAutoClose))
        return;
    const long long seconds = std::max(prefs.intValue(PrefKey::quickInterval), 1LL);
    SleepAwareDelay::after(std::chrono::seconds(seconds), this, [this, token] {
        if (token == m_armed)
            expire();
    });
}

void QuickCard::disarm()
{
    ++m_armed;
}

void QuickCard::expire()
{
    if (isHovered() || m_uploading || m_dragging) {
        arm();
        return;
    }
    if (!m_content.isVideo() && PrefStore::shared().intValue(PrefKey::quickAction) == 1 && !saveBeforeExpiry()) {
        // The shot would be lost with the card: it stays, saying so, until the user acts.
        m_notice = u"Не получилось сохранить"_s;
        m_view->update();
        return;
    }
    dismiss();
}

bool QuickCard::saveBeforeExpiry()
{
    // Nobody is there to answer a save dialog when a card closes by itself.
    if (PrefStore::shared().boolValue(PrefKey::nameAsk))
        return false;
    const QPointer<QuickCard> self(this);
    const bool saved = m_content.shot->saveToExport().has_value();
    return saved && self;
}

QuickCard* QuickCard::keyed()
{
    return gKeyed.data();
}

void QuickCard::takeKeys()
{
    if (gKeyed == this && !heldKeys().empty())
        return;
    if (gKeyed && gKeyed != this)
        gKeyed->releaseKeys();
    gKeyed = this;
    std::vector<Hotkey>& keys = heldKeys();
    keys.clear();
    const QPointer<QuickCard> self(this);
    for (const KeyCombo& combo : QuickKeys::combos(m_content.isVideo())) {
        keys.emplace_back(combo.keyCode, combo.modifiers, [self, combo] {
            // The action runs after the key handler has returned: it may close the card and
            // give its keys back.
            if (self)
                QTimer::singleShot(0, self.data(), [self, combo] {
                    if (self)
                        self->perform(combo.keyCode, combo.modifiers);
                });
        });
    }
}

void QuickCard::releaseKeys()
{
    if (gKeyed != this)
        return;
    for (Hotkey& key : heldKeys())
        key.unregister();
    heldKeys().clear();
    gKeyed = nullptr;
}

void QuickCard::setHovered(bool hovered)
{
    if (hovered)
        takeKeys();
    else
        releaseKeys();
}

void QuickCard::setProgress(std::optional<double> fraction)
{
    if (!m_content.isVideo())
        return;
    m_progress = fraction ? std::optional<double>(std::clamp(*fraction, 0.0, 1.0)) : std::nullopt;
    m_view->update();
}

std::optional<QString> QuickCard::dragFile()
{
    if (m_content.isVideo())
        return m_content.video;
    if (m_heldCopy.isEmpty()) {
        const std::optional<QString> copy = m_content.shot->temporaryFile();
        if (!copy)
            return std::nullopt;
        m_heldCopy = *copy;
        ShotCopies::hold(m_heldCopy);
    }
    return m_heldCopy;
}

QPixmap QuickCard::dragImage() const
{
    if (!m_content.isVideo()) {
        QPixmap shot = QPixmap::fromImage(m_content.shot->image);
        shot.setDevicePixelRatio(m_content.shot->scale > 0 ? m_content.shot->scale : 1);
        return shot;
    }
    const QImage& picture = m_view->picture();
    if (picture.isNull())
        return QPixmap();
    return QPixmap::fromImage(picture.scaled(m_view->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
}

void QuickCard::beginDrag()
{
    if (m_dragging)
        return;
    const std::optional<QString> file = dragFile();
    if (!file)
        return;
    // Whatever the drop and the card do next, the program the file goes to may read it much
    // later.
    if (!m_content.isVideo())
        ShotCopies::keepUntilQuit(*file);
    auto* drag = new QDrag(m_view);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(*file)});
    drag->setMimeData(data);
    // A shot is dragged as itself, at its size in points; a recording as its card.
    const QPixmap image = dragImage();
    if (!image.isNull()) {
        drag->setPixmap(image);
        const QSizeF points = image.deviceIndependentSize();
        drag->setHotSpot(QPoint(int(points.width() / 2), int(points.height() / 2)));
    }
    m_dragging = true;
    const QPointer<QuickCard> self(this);
    const Qt::DropAction done = drag->exec(Qt::CopyAction, Qt::CopyAction);
    const bool option = optionHeldNow();
    if (!self)
        return;
    QTimer::singleShot(0, this, [this, accepted = done != Qt::IgnoreAction, option] { dragEnded(accepted, option); });
}

void QuickCard::dragEnded(bool accepted, bool optionHeld)
{
    m_dragging = false;
    // The view saw no pointer events while the drag ran.
    m_view->syncHover();
    if (accepted && !optionHeld && PrefStore::shared().boolValue(PrefKey::quickCloseDrag))
        dismiss();
}
