// The tray item, the status menu and the launcher's quick list of the application delegate.
#include "app/shell/AppDelegate.h"

#include "app/base/Plural.h"
#include "app/look/Brand.h"
#include "app/look/SymbolIcon.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/shell/MenuItemText.h"
#include "app/shell/MenuKeys.h"
#include "platform/Appearance.h"
#include "platform/StatusItem.h"
#include "record-ui/RecordingRoute.h"
#include "record-ui/VoiceRecorder.h"
#include "shots/DesktopIcons.h"
#include "update/Updater.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {

using Method = void (AppDelegate::*)();

// Key positions of the menu's own equivalents.
constexpr std::uint32_t kCommaKey = 43;
constexpr std::uint32_t kQKey = 12;

// The launcher's quick list: the desktop entry declares the same ids as its actions.
struct DockItem {
    // Compared in performDockAction() and attached to each quick-list action as its data, so it
    // has to match the desktop entry letter for letter.
    const char* id;
    const char* title;
    Method method;
};

// One table serves both dockMenu() and performDockAction(), so a new row works in both at once.
// The methods are called directly, without going through run() and its replaceable `routes`.
const DockItem dockItems[] = {
    {"record-area", "Записать область", &AppDelegate::recordArea},
    {"record-window", "Записать окно", &AppDelegate::recordWindow},
    {"record-screen", "Записать экран", &AppDelegate::recordScreen},
    {"start-lesson", "Записать урок…", &AppDelegate::startLesson},
    {"capture-area", "Снимок области", &AppDelegate::captureArea},
};

} // namespace

QIcon AppDelegate::icon(const QString& symbol)
{
    return SymbolIcon::make(symbol);
}

void AppDelegate::showStatusIcon()
{
    // The ink is read anew on every paint, so the same lambda serves the first icon and later
    // appearance changes. It checks the item because a change can arrive long after this method
    // has returned.
    const auto paintStatusIcon = [this] {
        if (statusItem)
            statusItem->setIcon(Brand::statusIcon(StatusItem::iconInk()));
    };
    // Painted once right away, since the change handler alone would leave the item without an icon
    // until the appearance changes.
    paintStatusIcon();
    Appearance::onChange(this, paintStatusIcon);
    statusItem->setToolTip(QStringLiteral("Quobix"));
    // Up before the rest of the launch (the welcome window, the fonts, the hot keys) takes its
    // time. The defaults are not registered yet: an absent value means shown.
    if (!defaults.contains(PrefKey::appMenuIcon) || defaults.boolValue(PrefKey::appMenuIcon))
        statusItem->setVisible(true);
}

// Items come in two kinds: those made here by add(), and the ones held in fields before this call,
// which addStored() only inserts. The latter must not be null, as they are dereferenced. The tray
// item must exist too, since it receives the finished menu.
void AppDelegate::buildMenu()
{
    QApplication::setWindowIcon(Brand::mark());
    menu = std::make_unique<QMenu>();
    QMenu* m = menu.get();
    // The delegate is the connection's context object, so Qt drops the connection when it is
    // destroyed and the captured `this` is not used afterwards.
    const auto bind = [this](QAction* item, Method method) {
        connect(item, &QAction::triggered, this, [this, method] { (this->*method)(); });
    };
    // The menu creates and owns the action; the returned pointer is kept only where a later step
    // needs it.
    const auto add = [&](const QString& title, Method method, const char* symbol = nullptr) {
        QAction* item = m->addAction(symbol ? icon(QLatin1String(symbol)) : QIcon(), title);
        bind(item, method);
        return item;
    };
    // QMenu does not take ownership of an action that is passed in. These items stay reachable
    // through fields because their title, enabled state, visibility or submenu is updated after
    // the menu is built.
    const auto addStored = [&](QAction* item, Method method, const char* symbol = nullptr) {
        if (symbol)
            item->setIcon(icon(QLatin1String(symbol)));
        m->addAction(item);
        // A null method leaves the item unconnected, as for the lessons item, which only opens its
        // submenu.
        if (method)
            bind(item, method);
        return item;
    };

    addStored(updateItem, &AppDelegate::updateTapped, "arrow.down.circle");
    m->addAction(updateSeparator);
    add(QStringLiteral("Открыть Quobix"), &AppDelegate::showWelcome);
    add(QStringLiteral("Мои записи в облаке"), &AppDelegate::openCloud, "cloud");
    add(QStringLiteral("Папка с записями"), &AppDelegate::openRecordingsFolder, "folder");
    m->addSeparator();
    // Items recorded in `hotItems` get their shortcut text from applyHotkeys() and are found by
    // hotItem(). An item left out of the map shows no stored shortcut, so an action with a hot key
    // needs its entry here.
    hotItems[HotAction::allInOne] = add(QStringLiteral("Всё в одном…"), &AppDelegate::showAllInOne, "square.grid.2x2");
    hotItems[HotAction::area] = add(QStringLiteral("Снять область"), &AppDelegate::captureArea, "viewfinder");
    hotItems[HotAction::lastArea] = addStored(repeatItem, &AppDelegate::captureLastArea, "arrow.clockwise");
    hotItems[HotAction::screen] = add(QStringLiteral("Снять весь экран"), &AppDelegate::captureScreen, "display");
    hotItems[HotAction::window] = add(QStringLiteral("Снять окно"), &AppDelegate::captureWindow, "macwindow");
    hotItems[HotAction::timer] = addStored(timerItem, &AppDelegate::captureTimed, "timer");
    hotItems[HotAction::text]
        = add(QStringLiteral("Скопировать текст с экрана"), &AppDelegate::captureText, "text.viewfinder");
    add(QStringLiteral("Скопировать текст с фото…"), &AppDelegate::textFromPhoto, "doc.text.image");
    m->addSeparator();
    hotItems[HotAction::recArea] = add(QStringLiteral("Записать область"), &AppDelegate::recordArea, "video");
    hotItems[HotAction::recWindow]
        = add(QStringLiteral("Записать окно"), &AppDelegate::recordWindow, "macwindow.badge.plus");
    hotItems[HotAction::recScreen]
        = add(QStringLiteral("Записать весь экран"), &AppDelegate::recordScreen, "video.badge.ellipsis");
    // Kept in two places: the field lets menuNeedsUpdate() switch the title, and the map entry
    // lets applyHotkeys() set the shortcut text.
    voiceItem = add(QStringLiteral("Записать голос"), &AppDelegate::recordVoice, "mic");
    hotItems[HotAction::voice] = voiceItem;
    add(QStringLiteral("Записать урок…"), &AppDelegate::startLesson, "graduationcap");
    addStored(lessonsItem, nullptr, "folder");
    // The submenu starts empty and belongs to the main menu; fillLessons() refills it before each
    // opening.
    lessonsItem->setMenu(new QMenu(m));
    add(QStringLiteral("Редактировать видео…"), &AppDelegate::editVideo, "scissors");
    m->addSeparator();
    hotItems[HotAction::toggleIcons] = addStored(desktopItem, &AppDelegate::toggleDesktopIcons, "eye.slash");
    m->addSeparator();
    add(QStringLiteral("Открыть картинку…"), &AppDelegate::openImage, "photo");
    add(QStringLiteral("Закрепить на экране…"), &AppDelegate::pinImage, "pin");
    m->addSeparator();
    hotItems[HotAction::openHistory]
        = add(QStringLiteral("История…"), &AppDelegate::showHistory, "clock.arrow.circlepath");
    hotItems[HotAction::clipboard]
        = add(QStringLiteral("Буфер обмена…"), &AppDelegate::showClipboard, "list.clipboard");
    m->addSeparator();
    add(QStringLiteral("О Quobix"), &AppDelegate::showAbout);
    add(QStringLiteral("Проверить обновления…"), &AppDelegate::checkUpdates);
    QAction* settingsItem = add(QStringLiteral("Настройки…"), &AppDelegate::showSettings);
    // These two combinations are fixed in code, unlike the texts of `hotItems`, which follow the
    // stored shortcuts and are rewritten by applyHotkeys().
    auto* keys = new MenuKeys(m);
    keys->add(settingsItem, KeyCombo {kCommaKey, KeyCombo::command});
    add(QStringLiteral("Справка"), &AppDelegate::showHelp);
    addStored(account, &AppDelegate::accountTapped);
    m->addSeparator();
    // Added without the helper because it is connected to the application object, not to a method
    // of the delegate.
    QAction* quit = m->addAction(QStringLiteral("Выйти"));
    keys->add(quit, KeyCombo {kQKey, KeyCombo::command});
    // Queued, so the menu has closed before the quit path runs.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // The item and its separator start hidden together; menuNeedsUpdate() shows both once the
    // updater has a release.
    updateItem->setVisible(false);
    updateSeparator->setVisible(false);
    // Qt emits aboutToShow just before the menu appears, so the refreshed titles and states
    // already hold for this opening.
    connect(m, &QMenu::aboutToShow, this, &AppDelegate::menuNeedsUpdate);
    statusItem->setMenu(m);
}

void AppDelegate::menuNeedsUpdate()
{
    MenuItemText::setTitle(account, accountTitle());

    // Without a stored area that parses into a non-empty rectangle there is nothing to repeat, so
    // the item is greyed out.
    repeatItem->setEnabled(lastArea().has_value());

    // Null until buildMenu() has created it, unlike the stored items, which are used here without
    // a check.
    if (voiceItem) {
        // The title names what the click would do: while a voice note is active it offers to stop,
        // otherwise to record.
        const bool capturing = route->voice().isActive();
        MenuItemText::setTitle(
            voiceItem, capturing ? QStringLiteral("Остановить запись голоса") : QStringLiteral("Записать голос"));
    }

    // The stored value as it stands; the timed shot itself waits at least a second.
    const int seconds = defaults.intValue(PrefKey::shotTimer);
    // Russian needs three forms after a number, and Plural receives them in the order for 1, 2 to
    // 4, and 5 or more: 1 секунду, 3 секунды, 5 секунд, and again 21 секунду.
    MenuItemText::setTitle(timerItem,
        QStringLiteral("Снять через ")
            + Plural::count(seconds, QStringLiteral("секунду"), QStringLiteral("секунды"), QStringLiteral("секунд")));

    const Updater& updater = Updater::shared();
    if (updater.available) {
        const QString& version = updater.available->version;
        // Staged only when the pending version is exactly the one on offer. With 1.2 pending and
        // 1.3 available the item offers the update to 1.3; with 1.3 pending it says that the
        // version is installed on quit and offers a restart.
        const bool staged = updater.pending == version;
        updateItem->setText(staged
                ? QString(QStringLiteral("Quobix ") + version + QStringLiteral(" встанет при выходе — перезапустить"))
                : QString(QStringLiteral("Обновить Quobix до ") + version));
    }
    // Set on every opening, in both directions, so the pair also disappears when no release is
    // available any more.
    updateItem->setVisible(updater.available.has_value());
    updateSeparator->setVisible(updater.available.has_value());

    fillLessons();

    // The settings tool may take seconds: the item shows the last known state and follows the
    // fresh reading when it comes, even while the menu is open.
    const QPointer<QAction> item(desktopItem);
    // Captures a guarded copy of the pointer by value, because the fresh reading may arrive after
    // this method has returned or the item has been destroyed. The title names the action, so
    // hidden icons give "Показать".
    const auto titleFor = [item](bool hidden) {
        if (item)
            MenuItemText::setTitle(item,
                hidden ? QStringLiteral("Показать значки на рабочем столе")
                       : QStringLiteral("Скрыть значки на рабочем столе"));
    };
    titleFor(DesktopIcons::hidden());
    DesktopIcons::refresh(this, titleFor);
}

// The caller owns the menu, and the menu owns its actions. The delegate keeps no pointer to it, so
// each request gets an independent list.
std::unique_ptr<QMenu> AppDelegate::dockMenu()
{
    auto dock = std::make_unique<QMenu>();
    for (const DockItem& item : dockItems) {
        QAction* action = dock->addAction(QString::fromUtf8(item.title));
        action->setData(QString::fromLatin1(item.id));
        // The method pointer is copied into the lambda, and the delegate as context object ends
        // the connection if it goes before the menu does.
        connect(action, &QAction::triggered, this, [this, method = item.method] { (this->*method)(); });
    }
    return dock;
}

void AppDelegate::performDockAction(const QString& action)
{
    // The match is exact and case-sensitive: "record-area" calls recordArea(), while an unknown id
    // does nothing and shows no message.
    for (const DockItem& item : dockItems) {
        if (action == QLatin1String(item.id)) {
            (this->*item.method)();
            return;
        }
    }
}
