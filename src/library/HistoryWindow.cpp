#include "library/HistoryWindow.h"

#include "app/controls/Alert.h"
#include "app/controls/OpenFolder.h"
#include "app/controls/Opener.h"
#include "app/controls/Toast.h"
#include "app/look/SymbolIcon.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "capture/Capture.h"
#include "capture/History.h"
#include "library/ClosureMenuItem.h"
#include "library/HistoryCardText.h"
#include "library/HistoryCell.h"
#include "library/HistoryFeed.h"
#include "library/HistoryKeys.h"
#include "library/HistoryPanel.h"
#include "library/HistoryScroll.h"
#include "library/StripMotion.h"
#include "platform/FrontWindow.h"
#include "platform/Trash.h"
#include "platform/WindowKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTask>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kOpenMs = 180;
constexpr int kCloseMs = 140;
constexpr int kDropMs = 150;

// The start of every path inside the screenshot history; a sibling such as "History2" does
// not begin with it.
QString insideHistory()
{
    return QDir::cleanPath(History::folder()) + u'/';
}

} // namespace

struct HistoryTasks {
    // WORKAROUND: every future is held in a named variable before it is awaited; g++ 12
    // destroys the temporaries of a co_await full-expression twice.
    static QCoro::Task<> list(QPointer<HistoryWindow> self, quint64 number, QString shots, QString recordings)
    {
        QFuture<QList<HistoryItem>> listing
            = QtConcurrent::run([shots, recordings] { return HistoryFeed::load(shots, recordings); });
        const QList<HistoryItem> items = co_await listing;
        if (!self || number != self->m_listing)
            co_return;
        self->m_listed = number;
        if (!self->panel())
            co_return;
        self->m_items = items;
        self->populate();
    }

    static QCoro::Task<> pictures(QPointer<HistoryWindow> self, quint64 generation, QList<HistoryItem> missing)
    {
        for (const HistoryItem& item : missing) {
            if (!self || self->m_generation != generation)
                co_return;
            QFuture<HistoryFeed::Picture> making = QtConcurrent::run([item] { return HistoryFeed::picture(item); });
            const HistoryFeed::Picture picture = co_await making;
            if (!self || self->m_generation != generation)
                co_return;
            if (!picture.image.isNull())
                HistoryWindow::thumbs().insert(item.path, {picture.image, picture.duration});
            for (HistoryCell* cell : std::as_const(self->m_cells)) {
                if (cell->item().path == item.path)
                    cell->setPicture(picture.image, picture.duration);
            }
        }
        if (self && self->m_generation == generation)
            self->m_picturesRunning = false;
    }

    static QCoro::Task<> openVideo(QPointer<HistoryWindow> self, QString path)
    {
        QFuture<std::optional<double>> probing = QtConcurrent::run([path] { return HistoryFeed::videoDuration(path); });
        const std::optional<double> duration = co_await probing;
        if (self && self->onOpenVideo)
            self->onOpenVideo(path, duration.value_or(0));
    }

    static QCoro::Task<> copyShot(Shot shot)
    {
        QFuture<bool> copying = shot.copyToPasteboard();
        const bool copied = co_await copying;
        Toast::show(copied ? u"Скопировано"_s : u"Не получилось скопировать"_s);
    }
};

HistoryWindow::HistoryWindow()
    : StripWindow(24)
{
    m_selected = 0;
    m_outside.reveal = [](const QStringList& paths) { Opener::reveal(paths); };
    m_outside.open = [](const QUrl& url) { Opener::open(url); };
    m_outside.openFolder = &OpenFolder::show;
    m_outside.trash = &Trash::move;
    m_outside.activate = &FrontWindow::activate;
}

HistoryWindow::~HistoryWindow()
{
    ++m_generation;
    deletePanel();
}

QHash<QString, HistoryWindow::Thumb>& HistoryWindow::thumbs()
{
    static QHash<QString, Thumb> cache;
    return cache;
}

HistoryPanel* HistoryWindow::panel() const
{
    return static_cast<HistoryPanel*>(stripPanel());
}

StripCell* HistoryWindow::cellAt(int index) const
{
    return m_cells.at(index);
}

void HistoryWindow::show()
{
    if (isOpen()) {
        StripMotion::takeKeyboard(panel(), 5, m_outside.activate);
        return;
    }
    const std::optional<ScreenInfo> screen = Capture::screenUnderCursor();
    if (!screen)
        return;
    build();
    slideIn(StripMotion::bottomFrame(screen->available, HistoryPanel::height), kOpenMs);
    StripMotion::takeKeyboard(panel(), 10, m_outside.activate);
    reload();
}

void HistoryWindow::prepare()
{
    build();
    reload();
}

void HistoryWindow::build()
{
    deletePanel();
    m_cells.clear();
    adopt(new HistoryPanel);
}

bool HistoryWindow::isChipOn(int chip) const
{
    return m_filter == HistoryPanel::chipTable().at(chip).second;
}

void HistoryWindow::chipClicked(int chip)
{
    setFilter(HistoryPanel::chipTable().at(chip).second);
}

void HistoryWindow::setFilter(std::optional<HistoryItem::Kind> kind)
{
    m_filter = kind;
    if (!panel())
        return;
    refreshChips();
    populate();
}

void HistoryWindow::close()
{
    ++m_generation;
    m_picturesRunning = false;
    if (!panel())
        return;
    // The cards go with the panel.
    m_cells.clear();
    letGo(kCloseMs);
}

void HistoryWindow::reload()
{
    const quint64 number = ++m_listing;
    HistoryTasks::list(QPointer<HistoryWindow>(this), number, History::folder(), RecSettings::folder());
}

QList<HistoryItem> HistoryWindow::visible() const
{
    if (!m_filter)
        return m_items;
    QList<HistoryItem> shown;
    for (const HistoryItem& item : m_items) {
        if (item.kind == *m_filter)
            shown << item;
    }
    return shown;
}

std::optional<HistoryItem> HistoryWindow::current() const
{
    if (m_selected < 0 || m_selected >= m_cells.size())
        return std::nullopt;
    return m_cells.at(m_selected)->item();
}

void HistoryWindow::populate()
{
    const quint64 generation = ++m_generation;
    m_picturesRunning = false;
    HistoryPanel* panel = this->panel();
    if (!panel)
        return;
    QWidget* row = panel->row();
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    for (HistoryCell* cell : std::as_const(m_cells)) {
        layout->removeWidget(cell);
        cell->hide();
        // A card may be the one whose event brought us here.
        cell->deleteLater();
    }
    m_cells.clear();
    const QList<HistoryItem> items = visible();
    QList<HistoryItem> missing;
    for (const HistoryItem& item : items) {
        auto* cell = new HistoryCell(item, this, row);
        const auto cached = thumbs().constFind(item.path);
        if (cached != thumbs().constEnd())
            cell->setPicture(cached->image, cached->duration);
        else
            missing << item;
        layout->addWidget(cell);
        // Shown now, not at the next turn of the event loop, so the row is measured with it.
        cell->show();
        m_cells << cell;
    }
    panel->fitRow(int(m_cells.size()), HistoryCell::cardWidth);
    panel->scroll()->horizontalScrollBar()->setValue(0);

    m_selected = m_cells.isEmpty() ? -1 : 0;
    if (!m_cells.isEmpty())
        m_cells.first()->setSelected(true);

    QLabel* empty = panel->emptyLabel();
    if (m_cells.isEmpty())
        empty->setText(HistoryCardText::emptyText(PrefStore::shared().intValue(PrefKey::histDays), m_filter));
    empty->setVisible(m_cells.isEmpty());
    panel->layoutContents();

    if (!missing.isEmpty()) {
        m_picturesRunning = true;
        HistoryTasks::pictures(QPointer<HistoryWindow>(this), generation, missing);
    }
}

bool HistoryWindow::handleKey(QKeyEvent* event)
{
    if (!panel())
        return false;
    const std::optional<std::uint32_t> code = WindowKeys::position(*event);
    if (!code)
        return false;
    const HistoryKeys::Decision decision = HistoryKeys::decide(*code, WindowKeys::modifiers(event->modifiers()));
    using A = HistoryKeys::Action;
    const std::optional<HistoryItem> item = current();
    switch (decision.action) {
    case A::none:
        return false;
    case A::open:
        if (item)
            open(*item);
        break;
    case A::close:
        close();
        break;
    case A::remove:
        if (item)
            remove(*item);
        break;
    case A::edit:
        if (item)
            edit(*item);
        break;
    case A::copy:
        if (item)
            copy(*item);
        break;
    case A::reveal:
        if (item)
            reveal(*item);
        break;
    case A::chip:
        setFilter(HistoryPanel::chipTable().at(decision.chip).second);
        break;
    case A::first:
        select(0);
        break;
    case A::last:
        select(int(m_cells.size()) - 1);
        break;
    case A::previous:
        select(m_selected - 1);
        break;
    case A::next:
        select(m_selected + 1);
        break;
    }
    return true;
}

void HistoryWindow::open(const HistoryItem& item)
{
    switch (item.kind) {
    case HistoryItem::Kind::shot: {
        std::optional<Shot> shot = History::shot(item.path);
        if (!shot) {
            Toast::show(u"Файл снимка не открылся"_s);
            return;
        }
        close();
        if (onOpenShot)
            onOpenShot(std::move(*shot));
        break;
    }
    case HistoryItem::Kind::video: {
        close();
        const auto cached = thumbs().constFind(item.path);
        if (cached != thumbs().constEnd() && cached->duration) {
            if (onOpenVideo)
                onOpenVideo(item.path, *cached->duration);
        } else {
            // No picture yet: the length comes from the file rather than standing as 0.
            HistoryTasks::openVideo(QPointer<HistoryWindow>(this), item.path);
        }
        break;
    }
    case HistoryItem::Kind::gif:
        close();
        m_outside.open(QUrl::fromLocalFile(item.path));
        break;
    }
}

void HistoryWindow::edit(const HistoryItem& item)
{
    switch (item.kind) {
    case HistoryItem::Kind::shot: {
        std::optional<Shot> shot = History::shot(item.path);
        if (!shot)
            return;
        close();
        if (onAnnotate)
            onAnnotate(std::move(*shot));
        break;
    }
    case HistoryItem::Kind::video:
        close();
        if (onEditVideo)
            onEditVideo(item.path);
        break;
    case HistoryItem::Kind::gif:
        break;
    }
}

void HistoryWindow::copy(const HistoryItem& item)
{
    if (item.kind == HistoryItem::Kind::shot) {
        if (std::optional<Shot> shot = History::shot(item.path)) {
            HistoryTasks::copyShot(std::move(*shot));
            return;
        }
    }
    bool copied = false;
    if (QFileInfo(item.path).isFile()) {
        const QUrl url = QUrl::fromLocalFile(item.path);
        auto* data = new QMimeData;
        data->setUrls({url});
        // File managers of GNOME and its kin paste files from this form.
        data->setData(u"x-special/gnome-copied-files"_s, "copy\n" + url.toEncoded());
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setMimeData(data);
        copied = clipboard->ownsClipboard();
    }
    Toast::show(copied ? u"Скопировано"_s : u"Не получилось скопировать"_s);
}

void HistoryWindow::remove(const HistoryItem& item)
{
    if (item.kind == HistoryItem::Kind::shot) {
        // A screenshot leaves the history for good; one that stays on disk keeps its card.
        if (!QFile::remove(item.path) && QFileInfo::exists(item.path)) {
            Toast::show(u"Не получилось удалить снимок"_s);
            return;
        }
    } else {
        if (!m_outside.trash(item.path)) {
            Toast::show(u"Не получилось переместить в Корзину"_s);
            return;
        }
        Toast::show(u"Файл в Корзине"_s);
    }
    dropCard(item.path);
}

void HistoryWindow::dropCard(const QString& path)
{
    thumbs().remove(path);
    m_items.removeIf([&](const HistoryItem& each) { return each.path == path; });
    const auto found = std::find_if(
        m_cells.cbegin(), m_cells.cend(), [&](const HistoryCell* cell) { return cell->item().path == path; });
    if (found == m_cells.cend())
        return;
    const int index = int(found - m_cells.cbegin());
    HistoryCell* cell = *found;
    m_cells.removeAt(index);
    auto* effect = new QGraphicsOpacityEffect(cell);
    cell->setGraphicsEffect(effect);
    const QPointer<HistoryPanel> panel = this->panel();
    StripMotion::fade(
        cell, 1, 0, kDropMs, QEasingCurve::Linear, [effect](double t) { effect->setOpacity(t); },
        [cell, panel] {
            cell->hide();
            cell->deleteLater();
            if (!panel)
                return;
            QWidget* row = panel->row();
            row->layout()->removeWidget(cell);
            const int fitting = row->layout()->sizeHint().width();
            row->resize(std::max(fitting, panel->scroll()->viewport()->width()), row->height());
            row->layout()->setGeometry(row->rect());
        });
    m_selected = -1;
    if (!m_cells.isEmpty())
        select(std::min(index, int(m_cells.size()) - 1));
    else
        populate();
}

void HistoryWindow::reveal(const HistoryItem& item)
{
    close();
    m_outside.reveal({item.path});
}

std::unique_ptr<QMenu> HistoryWindow::menu(const HistoryItem& item)
{
    auto menu = std::make_unique<QMenu>();
    const QPointer<HistoryWindow> self(this);
    const auto add = [&](const QString& title, const QString& keys, const QString& symbol,
                         std::function<void()> action) { addMenuEntry(*menu, title, keys, symbol, std::move(action)); };
    using K = HistoryItem::Kind;
    add(item.kind == K::gif ? u"Открыть"_s : u"Открыть в карточке"_s, u"Enter"_s, u"arrow.up.forward.app"_s,
        [self, item] {
            if (self)
                self->open(item);
        });
    add(u"Скопировать"_s, u"Ctrl+C"_s, u"doc.on.doc"_s, [self, item] {
        if (self)
            self->copy(item);
    });
    if (item.kind != K::gif) {
        add(item.kind == K::shot ? u"Разметить"_s : u"Редактировать видео"_s, u"E"_s,
            item.kind == K::shot ? u"pencil.tip.crop.circle"_s : u"scissors"_s, [self, item] {
                if (self)
                    self->edit(item);
            });
    }
    add(u"Показать в файловом менеджере"_s, u"Ctrl+F"_s, u"folder"_s, [self, item] {
        if (self)
            self->reveal(item);
    });
    menu->addSeparator();
    add(HistoryCardText::deleteTitle(item.kind), u"Backspace"_s, u"trash"_s, [self, item] {
        if (self)
            self->remove(item);
    });
    return menu;
}

std::unique_ptr<QMenu> HistoryWindow::cellMenu(StripCell* cell)
{
    return menu(static_cast<HistoryCell*>(cell)->item());
}

std::unique_ptr<QMenu> HistoryWindow::moreMenu()
{
    auto menu = std::make_unique<QMenu>();
    const QPointer<HistoryWindow> self(this);
    const auto openFolder = [self](const QString& folder) {
        if (self)
            self->m_outside.openFolder(folder);
    };
    menu->addAction(new ClosureMenuItem(
        u"Открыть папку истории снимков"_s,
        [openFolder] {
            History::makeFolder();
            openFolder(History::folder());
        },
        menu.get()));
    menu->addAction(new ClosureMenuItem(
        u"Открыть папку с записями"_s,
        [openFolder] {
            const QString folder = RecSettings::folder();
            QDir().mkpath(folder);
            openFolder(folder);
        },
        menu.get()));
    menu->addSeparator();
    menu->addAction(new ClosureMenuItem(
        u"Очистить историю снимков…"_s,
        [self] {
            if (self)
                self->askClear();
        },
        menu.get()));
    return menu;
}

void HistoryWindow::askClear()
{
    close();
    Alert alert(u"Очистить историю снимков?"_s,
        u"Снимки из истории удалятся. Записи и GIF в папке записей останутся на месте."_s,
        {u"Очистить"_s, u"Отмена"_s});
    if (alert.run() != 0)
        return;
    History::clear();
    const QString inside = insideHistory();
    thumbs().removeIf([&](const auto& entry) { return entry.key().startsWith(inside); });
    Toast::show(u"История снимков очищена"_s);
}
