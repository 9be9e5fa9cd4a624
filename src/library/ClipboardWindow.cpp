/*
 * Drives the strip of clipboard cards: it opens the panel, fills it from ClipStore through the
 * chip and the search text, and turns keys and menu choices into pasting, copying, pinning or
 * deleting. populate() is the hub: a changed search, chip or store rebuilds the cards there, the
 * first screenful at once and the others after a paint or a short timer. Each rebuild and each
 * close raises m_generation, and card or thumbnail work carrying an older number gives up. Pasting
 * writes the record, closes the strip, returns to the window noted at opening and then sends the
 * keystroke.
 */
#include "library/ClipboardWindow.h"

#include "app/base/AppNotifier.h"
#include "app/controls/Alert.h"
#include "app/controls/Opener.h"
#include "app/controls/Toast.h"
#include "app/look/SymbolIcon.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/Capture.h"
#include "library/ClipCardText.h"
#include "library/ClipCell.h"
#include "library/ClipKeys.h"
#include "library/ClipPanel.h"
#include "library/ClipPicture.h"
#include "library/ClipStore.h"
#include "library/ClosureMenuItem.h"
#include "library/HistoryScroll.h"
#include "library/StripMotion.h"
#include "platform/KeySender.h"
#include "platform/WindowKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QEasingCurve>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTask>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kOpenMs = 180;
constexpr int kCloseMs = 120;
// Counted from the moment the strip starts to close, and longer than kCloseMs.
constexpr int kPasteDelayMs = 150;
// How long a keystroke waits for held modifier keys to come up before it clears them itself.
constexpr int kModifierWaitMs = 3000;
constexpr int kThumbSide = 440;
// The longest the cards past the first screenful wait for the strip's first paint.
constexpr int kWaitingCardsMs = 250;

const QString kNoKeystrokes
    = u"Скопировано — нажмите Ctrl+V. Чтобы вставлялось само, X-серверу нужно расширение XTEST"_s;

// The record just written to the clipboard becomes the primary selection too, for a terminal
// that pastes that one (xterm's Shift+Insert).
void offerAsSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    if (!data || !clipboard->supportsSelection())
        return;
    // The clipboard keeps ownership of `data`, and setMimeData() takes ownership of what it is
    // given, so the selection needs an object of its own with each format copied over.
    auto* copy = new QMimeData;
    for (const QString& format : data->formats())
        copy->setData(format, data->data(format));
    clipboard->setMimeData(copy, QClipboard::Selection);
}

// Runs on a pool thread, so it works with QImage and touches neither widgets nor the cache. A file
// that cannot be opened gives a null image, which ClipThumbnails::load skips.
QImage decodeThumbnail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ClipPicture::thumbnail(&file, kThumbSide);
}

QFuture<QImage> startDecoding(const QString& path)
{
    return QtConcurrent::run([path] { return decodeThumbnail(path); });
}

// Beyond the scheme it asks for a host, so a bare "http:" is refused.
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

QString plainKeyName()
{
    return ClipKeys::modifierName(ClipKeys::plainModifier(PrefStore::shared().intValue(PrefKey::clipPlainMod)));
}

} // namespace

// Decodes the missing pictures one after another and hands each to the cache and to the cards of
// that record. `ids` and `paths` are parallel lists, and the parameters are taken by value because
// the coroutine goes on after its caller has returned.
struct ClipThumbnails {
    // WORKAROUND: each decoding is started by a plain function and awaited as a named future;
    // g++ 12 destroys temporaries of a co_await full-expression twice.
    static QCoro::Task<> load(QPointer<ClipboardWindow> self, quint64 generation, QStringList ids, QStringList paths)
    {
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (!self || self->m_generation != generation)
                co_return;
            QFuture<QImage> decoding = startDecoding(paths.at(i));
            const QImage image = co_await decoding;
            // The window may have gone or the cards been rebuilt during the await, so both are
            // checked again before m_cells is touched. An image decoded for an older generation is
            // dropped uncached; a later loadThumbnails() asks for it again if a card needs it.
            if (!self || self->m_generation != generation)
                co_return;
            // Nothing is cached for a failed decoding, so the next rebuild tries that file again.
            if (image.isNull())
                continue;
            ClipboardWindow::thumbs().insert(ids.at(i), image);
            for (ClipCell* cell : self->m_cells) {
                if (cell->item().id == ids.at(i))
                    cell->setPicture(image);
            }
        }
    }
};

// Sets the defaults for what the window does outside itself: finding and activating windows,
// pressing keys, revealing files and opening addresses. The methods below call m_outside and not
// these functions, so replacing a member changes what they do.
ClipboardWindow::ClipboardWindow()
    : StripWindow(20)
{
    m_outside.frontWindow = &FrontWindow::current;
    m_outside.activate = &FrontWindow::activate;
    m_outside.canPress = &KeySender::isAvailable;
    m_outside.modifiersHeld = &KeySender::modifiersHeld;
    m_outside.pressPaste = &KeySender::pressPaste;
    m_outside.reveal = [](const QStringList& paths) { Opener::reveal(paths); };
    m_outside.open = [](const QUrl& url) { Opener::open(url); };
}

// The charactersCounted handler walks m_cells, and those cards die with the panel, so both
// connections are cut before deletePanel().
ClipboardWindow::~ClipboardWindow()
{
    QObject::disconnect(m_observer);
    QObject::disconnect(m_counted);
    deletePanel();
}

// Thumbnails by record id, shared by all windows and kept when the strip closes, so reopening
// needs no second decoding. removeRecord() and askClear() take entries out.
QHash<QString, QImage>& ClipboardWindow::thumbs()
{
    static QHash<QString, QImage> cache;
    return cache;
}

StripCell* ClipboardWindow::cellAt(int index) const
{
    return m_cells.at(index);
}

void ClipboardWindow::show()
{
    if (isOpen()) {
        activatePanel(5);
        return;
    }
    // The front window has to be read before the panel takes the keyboard, since paste() returns
    // there. One of the program's own windows is no target: m_target is then empty and paste()
    // activates nothing.
    const std::optional<FrontWindow::Info> front = m_outside.frontWindow();
    m_target = front && !front->isOurs ? front : std::nullopt;
    const std::optional<ScreenInfo> screen = Capture::screenUnderCursor();
    if (!screen)
        return;
    ensurePanel();
    panel()->field()->setFocus();
    slideIn(StripMotion::bottomFrame(screen->available, ClipPanel::height), kOpenMs);
    // Filled once the panel has its real width, which the row's scrolling depends on.
    populate(std::nullopt, std::nullopt);
    activatePanel(10);
}

// Builds the panel ahead of time. While it is not visible, populate() makes all the cards at once
// and starts loading their thumbnails, which the cache keeps for a later show().
void ClipboardWindow::prepare()
{
    ensurePanel();
    populate(std::nullopt, std::nullopt);
}

// Makes the panel and the two store connections together, once per panel; close() cuts the
// connections, so a new panel needs them made again.
void ClipboardWindow::ensurePanel()
{
    if (panel())
        return;
    build();
    const QPointer<ClipboardWindow> self(this);
    m_observer = connect(&AppNotifier::shared(), &AppNotifier::clipsChanged, this, [self] {
        // The rebuild waits for the next turn of the event loop, outside the store's own call. The
        // selection is read only then: the same record is chosen again by id or, if it is gone,
        // the card now in its place.
        QTimer::singleShot(0, self.data(), [self] {
            if (!self || !self->panel())
                return;
            const std::optional<ClipItem> item = self->current();
            self->populate(item ? std::optional(item->id) : std::nullopt, self->m_selected);
        });
    });
    m_counted = connect(
        &ClipStore::shared(), &ClipStore::charactersCounted, this, [this](const QString& id, qsizetype characters) {
            for (ClipCell* cell : std::as_const(m_cells)) {
                if (cell->item().id == id)
                    cell->setCharacters(characters);
            }
        });
}

void ClipboardWindow::build()
{
    auto* panel = new ClipPanel;
    adopt(panel);
    panel->installEventFilter(this);
    // textEdited is emitted for the user's edits, not for text set by code, so code that changes
    // the field has to call populate() itself, as the escape action does.
    connect(panel->field(), &QLineEdit::textEdited, this, [this] { populate(std::nullopt, std::nullopt); });
}

bool ClipboardWindow::isChipOn(int chip) const
{
    return m_filter == ClipPanel::chipTable().at(chip).second;
}

void ClipboardWindow::chipClicked(int chip)
{
    if (!panel())
        return;
    // close() and show() leave m_filter alone, so the chosen chip is still in force at the next
    // opening.
    m_filter = ClipPanel::chipTable().at(chip).second;
    refreshChips();
    populate(std::nullopt, std::nullopt);
}

void ClipboardWindow::activatePanel(int attemptsLeft)
{
    StripMotion::takeKeyboard(panel(), attemptsLeft, m_outside.activate);
}

// Calls off pending card and thumbnail work first, by raising the generation, even when there is
// no panel. m_cells is emptied before letGo() so that no pointer to a dying card stays behind; a
// reference to a card's item must not be used after this call.
void ClipboardWindow::close()
{
    ++m_generation;
    QObject::disconnect(m_observer);
    QObject::disconnect(m_counted);
    m_waiting.clear();
    if (!panel())
        return;
    // The cards go with the panel.
    m_cells.clear();
    m_selected = -1;
    letGo(kCloseMs);
}

QList<ClipItem> ClipboardWindow::visible() const
{
    const QString query = panel() ? panel()->field()->text() : QString();
    return ClipVisible::visible(ClipStore::shared().items(), query, m_filter);
}

// Returns a copy, so the record stays usable after the cards are rebuilt or the strip is closed.
std::optional<ClipItem> ClipboardWindow::current() const
{
    if (m_selected < 0 || m_selected >= m_cells.size())
        return std::nullopt;
    return m_cells.at(m_selected)->item();
}

// Rebuilds the row from the store. The selection goes to record `keep` if it is still shown,
// otherwise to position `at`, otherwise to the first card with the row scrolled back to its start.
// For example, with `keep` gone and `at` 3, the fourth card is chosen.
void ClipboardWindow::populate(const std::optional<QString>& keep, std::optional<int> at)
{
    const quint64 generation = ++m_generation;
    ClipPanel* panel = this->panel();
    if (!panel)
        return;
    QWidget* row = panel->row();
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    for (ClipCell* cell : std::as_const(m_cells)) {
        layout->removeWidget(cell);
        cell->hide();
        // A card may be the one whose event brought us here.
        cell->deleteLater();
    }
    m_cells.clear();
    m_waiting.clear();
    const QList<ClipItem> items = visible();
    qsizetype now = items.size();
    if (panel->isVisible()) {
        // The cards that fit whole, plus two: at a width of 1900 and 240 for a card with its gap,
        // 1900 / 240 + 2 gives 9. The records after these go to m_waiting.
        now = panel->width() / (ClipCell::cardWidth + layout->spacing()) + 2;
        const auto kept = std::find_if(items.cbegin(), items.cend(), [&](const ClipItem& i) { return i.id == keep; });
        // The card to be selected must exist already, however far along it lies: a kept record at
        // index 14 raises the count to 15.
        if (keep && kept != items.cend())
            now = std::max(now, qsizetype(kept - items.cbegin()) + 1);
        if (at)
            now = std::max(now, qsizetype(*at) + 1);
        // first() and sliced() need a count within the list, and a short history or an `at` from a
        // longer one can push it past the end.
        now = std::min(now, items.size());
    }
    addCells(items.first(now));
    m_waiting = items.sliced(now);
    if (!m_waiting.isEmpty()) {
        // Should no paint of the panel come (it is hidden meanwhile), the cards come anyway.
        const QPointer<ClipboardWindow> self(this);
        QTimer::singleShot(kWaitingCardsMs, this, [self, generation] {
            if (self)
                self->makeWaitingCards(generation);
        });
    }
    m_selected = -1;
    // Takes the count of all records shown, not of the cards made so far; makeWaitingCards() later
    // passes the same total.
    panel->fitRow(int(items.size()), ClipCell::cardWidth);

    bool chosen = false;
    if (keep) {
        for (int i = 0; i < m_cells.size(); ++i) {
            if (m_cells.at(i)->item().id == *keep) {
                select(i);
                chosen = true;
                break;
            }
        }
    }
    if (!chosen && at && *at >= 0 && !m_cells.isEmpty()) {
        select(*at);
        chosen = true;
    }
    if (!chosen) {
        panel->scroll()->horizontalScrollBar()->setValue(0);
        if (!m_cells.isEmpty())
            select(0);
    }

    QLabel* empty = panel->emptyLabel();
    // The hints are tried in order: recording switched off comes first, then a search or chip that
    // matches nothing, and only then the invitation to copy something.
    if (m_cells.isEmpty()) {
        PrefStore& prefs = PrefStore::shared();
        if (!prefs.boolValue(PrefKey::clipHistory))
            empty->setText(u"Quobix сейчас не запоминает скопированное. Включите это в Настройках → «Буфер обмена»."_s);
        else if (!panel->field()->text().trimmed().isEmpty() || m_filter != ClipVisible::Filter::all)
            empty->setText(u"Ничего не нашлось"_s);
        else
            empty->setText(u"Скопируйте что-нибудь — оно появится здесь"_s);
    }
    empty->setVisible(m_cells.isEmpty());
    loadThumbnails(0, generation);
}

void ClipboardWindow::addCells(const QList<ClipItem>& items)
{
    QWidget* row = panel()->row();
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    for (const ClipItem& item : items) {
        // Counted over the whole row, so the numbering runs on when the waiting cards are added:
        // the first nine cards get 1 to 9, later ones no number.
        const int i = int(m_cells.size());
        auto* cell = new ClipCell(item, i < 9 ? std::optional(i + 1) : std::nullopt, this, row);
        layout->addWidget(cell);
        // Shown now, not at the next turn of the event loop, so the row is measured with it.
        cell->show();
        m_cells << cell;
    }
}

bool ClipboardWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The strip has been painted with its first cards: the others follow at the next turn.
    if (event->type() == QEvent::Paint && watched == panel() && !m_waiting.isEmpty()) {
        const QPointer<ClipboardWindow> self(this);
        const quint64 generation = m_generation;
        // Several paints may queue this before the first call runs; that call empties m_waiting
        // and the others return at once.
        QTimer::singleShot(0, this, [self, generation] {
            if (self)
                self->makeWaitingCards(generation);
        });
    }
    return StripWindow::eventFilter(watched, event);
}

// Reached from a paint, the timer or a key, whichever comes first. A stale generation means that
// populate() or close() has replaced the row since, so nothing is added.
void ClipboardWindow::makeWaitingCards(quint64 generation)
{
    if (generation != m_generation || !panel() || m_waiting.isEmpty())
        return;
    const qsizetype from = m_cells.size();
    addCells(std::exchange(m_waiting, {}));
    panel()->fitRow(int(m_cells.size()), ClipCell::cardWidth);
    // Only the new cards are looked at, and under the same generation, so the loading begun for
    // the first ones goes on undisturbed.
    loadThumbnails(from, generation);
}

void ClipboardWindow::loadThumbnails(qsizetype from, quint64 generation)
{
    QStringList ids;
    QStringList paths;
    for (qsizetype i = from; i < m_cells.size(); ++i) {
        const ClipItem& item = m_cells.at(i)->item();
        const std::optional<QString> source = ClipCardText::thumbSource(item);
        if (source && !thumbs().contains(item.id)) {
            ids << item.id;
            paths << *source;
        }
    }
    if (!ids.isEmpty())
        ClipThumbnails::load(QPointer<ClipboardWindow>(this), generation, ids, paths);
}

// Returns true when the key was used up here, false when it is left to others. ClipKeys::decide()
// picks the action from the key's position, the modifiers and the preferences, and the switch
// carries it out.
bool ClipboardWindow::handleKey(QKeyEvent* event)
{
    // A key may move along the whole row: every card is there first.
    makeWaitingCards(m_generation);
    if (!panel())
        return false;
    const std::optional<std::uint32_t> code = WindowKeys::position(*event);
    if (!code)
        return false;
    PrefStore& prefs = PrefStore::shared();
    QLineEdit* field = panel()->field();
    const ClipKeys::Context context {
        prefs.intValue(PrefKey::clipPlainMod), prefs.intValue(PrefKey::clipQuickMod), field->text().isEmpty()};
    const ClipKeys::Decision decision = ClipKeys::decide(*code, WindowKeys::modifiers(event->modifiers()), context);
    using A = ClipKeys::Action;
    switch (decision.action) {
    case A::none:
        return false;
    case A::swallow:
        break;
    case A::paste:
        // A negative index means the selected card; other values count cards from 0. An index past
        // the last card pastes nothing, yet the key is still used up.
        if (decision.index < 0) {
            if (const std::optional<ClipItem> item = current())
                paste(*item, decision.plain);
        } else if (decision.index < m_cells.size()) {
            paste(m_cells.at(decision.index)->item(), decision.plain);
        }
        break;
    case A::previous:
        select(m_selected - 1);
        break;
    case A::next:
        select(m_selected + 1);
        break;
    case A::first:
        select(0);
        break;
    case A::last:
        select(int(m_cells.size()) - 1);
        break;
    case A::remove:
        if (const std::optional<ClipItem> item = current())
            removeRecord(*item);
        break;
    case A::escape:
        if (!field->text().isEmpty()) {
            // clear() emits no textEdited, so the row is refilled here. The first press thus
            // empties the search, and the next one closes the strip.
            field->clear();
            populate(std::nullopt, std::nullopt);
        } else {
            close();
        }
        break;
    case A::close:
        close();
        break;
    case A::settings:
        close();
        if (onSettings)
            onSettings();
        break;
    case A::togglePin:
        if (const std::optional<ClipItem> item = current())
            ClipStore::shared().togglePin(item->id);
        break;
    case A::copy:
        // Text selected in the search field goes before the selected record.
        if (field->hasSelectedText())
            field->copy();
        else if (const std::optional<ClipItem> item = current())
            copy(*item);
        break;
    case A::selectAll:
        field->selectAll();
        break;
    case A::find:
        field->setFocus();
        field->selectAll();
        break;
    case A::undo:
        field->undo();
        break;
    case A::cut:
        field->cut();
        break;
    case A::pasteText:
        field->paste();
        break;
    }
    return true;
}

void ClipboardWindow::removeRecord(const ClipItem& item)
{
    // Noted before the rebuild resets it, so that the card moving into this position is selected:
    // deleting the selected third card selects the former fourth.
    const int at = m_selected;
    thumbs().remove(item.id);
    ClipStore::shared().remove(item.id);
    populate(std::nullopt, at);
}

// Writes first and closes second: `item` may be a reference into a card, and close() lets the
// cards go. The keystroke follows only if the write succeeded, clipTarget is 0 and keys can be
// pressed; otherwise a toast tells the user where things stand.
void ClipboardWindow::paste(const ClipItem& item, bool plain)
{
    PrefStore& prefs = PrefStore::shared();
    const bool written = ClipStore::shared().write(item, plain || prefs.boolValue(PrefKey::clipPlain));
    const std::optional<FrontWindow::Info> target = m_target;
    close();
    if (!written) {
        Toast::show(u"Картинка пропала из истории"_s);
        return;
    }
    if (prefs.intValue(PrefKey::clipTarget) != 0) {
        Toast::show(u"Скопировано — вставьте Ctrl+V"_s);
        return;
    }
    if (!m_outside.canPress()) {
        Toast::show(kNoKeystrokes);
        return;
    }
    // A terminal takes Ctrl+V for its shell (bash would insert the next key literally), so it
    // gets the key it pastes with.
    const PasteKey key = target ? pasteKeyOf(target->instanceName, target->className) : PasteKey::controlV;
    if (key == PasteKey::shiftInsert)
        offerAsSelection();
    if (target) {
        // Activation is asked for only if the target is not already in front once the strip has
        // been told to close.
        const std::optional<FrontWindow::Info> front = m_outside.frontWindow();
        if (!front || front->window != target->window)
            m_outside.activate(target->window);
    }
    // Stays set through the delay and the wait for modifiers, until pressWhenReleased() is about
    // to press.
    m_pastePending = true;
    const QPointer<ClipboardWindow> self(this);
    // The 3,000 ms allowed for held modifiers start when this 150 ms delay ends, so the press
    // comes about 3.15 s after closing at the latest.
    QTimer::singleShot(kPasteDelayMs, this, [self, key] {
        if (self)
            self->pressWhenReleased(QDateTime::currentMSecsSinceEpoch() + kModifierWaitMs, key);
    });
}

// Asks again every 20 ms while a modifier is held, and presses once they are up or the deadline
// has passed. The deadline is a fixed moment handed from call to call, so repeated tries do not
// extend it.
void ClipboardWindow::pressWhenReleased(qint64 deadlineMs, PasteKey key)
{
    // Keys of the paste shortcut (Shift of Ctrl+Shift+2) may still be down; typed now they
    // would turn Ctrl+V into another shortcut.
    if (m_outside.modifiersHeld() && QDateTime::currentMSecsSinceEpoch() < deadlineMs) {
        const QPointer<ClipboardWindow> self(this);
        QTimer::singleShot(20, this, [self, deadlineMs, key] {
            if (self)
                self->pressWhenReleased(deadlineMs, key);
        });
        return;
    }
    m_pastePending = false;
    m_outside.pressPaste(key);
}

// Keeps the order of paste(), with the write before close(), but sends no keystroke; whether the
// text goes plain depends on the preference alone.
void ClipboardWindow::copy(const ClipItem& item)
{
    const bool written = ClipStore::shared().write(item, PrefStore::shared().boolValue(PrefKey::clipPlain));
    close();
    Toast::show(written ? u"Скопировано"_s : u"Картинка пропала из истории"_s);
}

// The paths are gathered before close(), while `item` can still be read. An image is revealed as
// the store's own png and a file record by its listed paths; for other kinds nothing happens and
// the strip stays open.
void ClipboardWindow::reveal(const ClipItem& item)
{
    QStringList paths;
    if (item.kind == ClipItem::Kind::image)
        paths << ClipStore::file(item.id, u"png"_s);
    else if (item.kind == ClipItem::Kind::file)
        paths = item.files.value_or(QStringList());
    else
        return;
    close();
    m_outside.reveal(paths);
}

// The actions hold the record, or the part they need, by value, because a change in the store may
// rebuild the cards while the menu is open. The pin entry's title shows the state at the time the
// menu was built.
std::unique_ptr<QMenu> ClipboardWindow::menu(const ClipItem& item)
{
    auto menu = std::make_unique<QMenu>();
    const QPointer<ClipboardWindow> self(this);
    const auto add = [&](const QString& title, const QString& keys, const QString& symbol,
                         std::function<void()> action) { addMenuEntry(*menu, title, keys, symbol, std::move(action)); };
    add(u"Вставить"_s, u"Enter"_s, u"arrow.down.doc"_s, [self, item] {
        if (self)
            self->paste(item, false);
    });
    if (item.kind == ClipItem::Kind::text || item.kind == ClipItem::Kind::file) {
        add(u"Вставить без форматирования"_s, plainKeyName() + u"+Enter"_s, u"textformat"_s, [self, item] {
            if (self)
                self->paste(item, true);
        });
    }
    add(u"Скопировать"_s, u"Ctrl+C"_s, u"doc.on.doc"_s, [self, item] {
        if (self)
            self->copy(item);
    });
    add(item.pinned ? u"Открепить"_s : u"Закрепить"_s, u"Ctrl+P"_s, item.pinned ? u"pin.slash"_s : u"pin"_s,
        [id = item.id] { ClipStore::shared().togglePin(id); });
    if (item.kind == ClipItem::Kind::link && isWebAddress(QUrl(item.text))) {
        add(u"Открыть в браузере"_s, {}, u"safari"_s, [self, url = QUrl(item.text)] {
            if (!self)
                return;
            self->close();
            self->m_outside.open(url);
        });
    }
    if (item.kind == ClipItem::Kind::image || item.kind == ClipItem::Kind::file) {
        add(u"Показать в файловом менеджере"_s, {}, u"folder"_s, [self, item] {
            if (self)
                self->reveal(item);
        });
    }
    menu->addSeparator();
    add(u"Удалить"_s, u"Delete"_s, u"trash"_s, [self, item] {
        if (self)
            self->removeRecord(item);
    });
    return menu;
}

std::unique_ptr<QMenu> ClipboardWindow::cellMenu(StripCell* cell)
{
    // The cast relies on addCells() putting nothing but ClipCell objects into the row that
    // cellAt() serves.
    return menu(static_cast<ClipCell*>(cell)->item());
}

std::unique_ptr<QMenu> ClipboardWindow::moreMenu()
{
    auto menu = std::make_unique<QMenu>();
    const QPointer<ClipboardWindow> self(this);
    auto* remember = new ClosureMenuItem(
        u"Запоминать скопированное"_s,
        [self] {
            PrefStore& prefs = PrefStore::shared();
            // The preference is read at the click, not taken from the check mark. populate()
            // follows because the hint of an empty row depends on this setting.
            prefs.set(QLatin1String(PrefKey::clipHistory), !prefs.boolValue(PrefKey::clipHistory));
            if (self)
                self->populate(std::nullopt, std::nullopt);
        },
        menu.get());
    remember->setCheckable(true);
    remember->setChecked(PrefStore::shared().boolValue(PrefKey::clipHistory));
    menu->addAction(remember);
    menu->addAction(new ClosureMenuItem(
        u"Настройки буфера обмена…"_s,
        [self] {
            if (!self)
                return;
            self->close();
            if (self->onSettings)
                self->onSettings();
        },
        menu.get()));
    menu->addSeparator();
    menu->addAction(new ClosureMenuItem(
        u"Стереть историю…"_s,
        [self] {
            // The strip closes before the question appears; askClear() is static and works even if
            // the window has gone.
            if (self)
                self->close();
            ClipboardWindow::askClear();
        },
        menu.get()));
    return menu;
}

void ClipboardWindow::askClear()
{
    Alert alert(u"Стереть историю буфера обмена?"_s, u"Всё скопированное удалится из Quobix. Закреплённое останется."_s,
        {u"Стереть"_s, u"Отмена"_s});
    // Only the first button, index 0, goes on to erase.
    if (alert.run() != 0)
        return;
    ClipStore& store = ClipStore::shared();
    store.clear();
    // clear() leaves pinned records, so the cache keeps the thumbnails of whatever the store still
    // lists and drops the others.
    QSet<QString> kept;
    for (const ClipItem& item : store.items())
        kept.insert(item.id);
    thumbs().removeIf([&](const auto& entry) { return !kept.contains(entry.key()); });
    Toast::show(u"История буфера обмена стёрта"_s);
}
