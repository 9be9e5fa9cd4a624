// The general and quick-access pages, and the after-capture table.
#include "app/controls/Toast.h"
#include "app/controls/ToneLabel.h"
#include "app/look/PixelFont.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/Prefs.h"
#include "app/prefs/RecSettings.h"
#include "app/rows/ClosureButton.h"
#include "app/rows/PrefSwitch.h"
#include "app/rows/PrefUI.h"
#include "platform/Folders.h"
#include "platform/LoginItem.h"
#include "platform/SystemSound.h"
#include "settings/SettingsWindow.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>

namespace {

// Builds the widgets for the settings pages on general behaviour and on the quick-access
// thumbnail, plus the table of what happens after a capture. general() and quick() return lists of
// sections made of PrefUI rows bound to preference keys, while rows that need custom controls come
// from helpers such as exportRow() and afterTable(). State is read from PrefStore, LoginItem and
// the folder helpers when a row is built, so a change that alters a row's text or buttons is
// followed by refill(). Callbacks that touch the window hold it through a QPointer and test it
// first, as they can outlive it.
QString key(const char* name)
{
    return QLatin1String(name);
}

} // namespace

// The list order is the order in which the sections are handed back. Plain on/off settings go
// through PrefUI::toggle() with a key; login start, desktop icons, the folder and the
// after-capture table have helpers of their own because they do something other than flip one
// stored flag.
QList<QWidget*> SettingsWindow::general()
{
    // QPointer turns null once the window is destroyed, which is what the tray callback tests
    // before it uses actions. The dock callback captures nothing, since Prefs::applyDockPolicy()
    // needs no window.
    const QPointer<SettingsWindow> self(this);
    QList<QWidget*> views;

    views << PrefUI::section(QStringLiteral("Приложение"),
        {
            loginRow(),
            PrefUI::toggle(QStringLiteral("Показывать значок в трее"),
                QStringLiteral("Без значка откройте Quobix из меню приложений. Во время записи значок виден всегда."),
                std::nullopt, key(PrefKey::appMenuIcon),
                [self] {
                    if (self)
                        self->actions.menuIconChanged();
                }),
            PrefUI::toggle(QStringLiteral("Показывать значок на панели задач"),
                QStringLiteral("Значок внизу экрана — его можно закрепить. Щелчок открывает главное окно Quobix, "
                               "правый щелчок — запись."),
                std::nullopt, key(PrefKey::appDock), [] { Prefs::applyDockPolicy(); }),
        });

    views << PrefUI::section(QStringLiteral("Съёмка"),
        {PrefUI::row(QStringLiteral("Убирать значки рабочего стола из кадра"),
            QStringLiteral("На экране значки останутся, в снимок и запись не попадут."), std::nullopt, false,
            hideIconsControl())});

    std::vector<std::pair<QString, QString>> sounds;
    // Each name is both the label and the stored value, so renaming one here would leave an
    // earlier choice without a matching entry.
    for (const char* name : {"Tink", "Pop", "Glass", "Ping", "Purr", "Bottle", "Funk", "Hero", "Morse", "Submarine"})
        sounds.emplace_back(QLatin1String(name), QLatin1String(name));
    // The popup's callback gets no argument and reads the name back from the store, so it relies
    // on the choice having been saved before it is called.
    views << PrefUI::section(QStringLiteral("Звуки"),
        {
            PrefUI::toggle(QStringLiteral("Звук при снимке"), std::nullopt, std::nullopt, key(PrefKey::soundOn)),
            PrefUI::stringPopup(QStringLiteral("Какой звук"), std::nullopt, key(PrefKey::soundName), sounds,
                [] { SystemSound::play(PrefStore::shared().string(key(PrefKey::soundName))); }),
        });

    views << PrefUI::section(QStringLiteral("Куда сохранять"), {exportRow()});
    views << PrefUI::section(QStringLiteral("После снимка или записи"), {afterTable()});
    return views;
}

// The switch takes its state from LoginItem, not from PrefStore, so this row keeps no flag of its
// own.
QWidget* SettingsWindow::loginRow()
{
    const QString title = QStringLiteral("Запускать при входе в систему");
    auto* control = new PrefSwitch(LoginItem::isEnabled(), [](bool on) {
        // The login entry is given the path of the running executable, so it refers to the copy of
        // the program in which the switch was flipped.
        const Result<bool> done = LoginItem::setEnabled(on, QCoreApplication::applicationFilePath());
        if (!done.ok())
            Toast::show(QStringLiteral("Не получилось изменить автозапуск"));
    });
    control->setAccessibleName(title);
    return PrefUI::row(title, std::nullopt, std::nullopt, false, control);
}

// Puts a button to the wallpaper page and the switch into one box. The row receives the box, so
// the switch gets its accessible name here, and that text has to be kept in step with the row
// title in general().
QWidget* SettingsWindow::hideIconsControl()
{
    const QPointer<SettingsWindow> self(this);
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(new ClosureButton(QStringLiteral("Обои…"), false, [self] {
        if (self)
            self->open(SettingsPage::wallpaper);
    }));
    auto* toggle = new PrefSwitch(PrefStore::shared().boolValue(key(PrefKey::shotHideIcons)),
        [](bool on) { PrefStore::shared().set(key(PrefKey::shotHideIcons), on); });
    toggle->setAccessibleName(QStringLiteral("Убирать значки рабочего стола из кадра"));
    line->addWidget(toggle);
    return box;
}

// The note and the set of buttons are worked out once, while the row is built. That is why both
// resetting and choosing a folder end in refill().
QWidget* SettingsWindow::exportRow()
{
    const QPointer<SettingsWindow> self(this);
    // An empty string stands for no folder chosen. It selects the long note with the two fallback
    // folders, and it also leaves out the reset button, as there is nothing to reset.
    const QString folder = PrefStore::shared().string(key(PrefKey::recFolder));
    // With none chosen, the folders the files go to, by their paths (the XDG Pictures and Videos).
    const QString note = folder.isEmpty() ? QStringLiteral("Папка не выбрана: снимки идут в «")
            + Folders::forDisplay(Prefs::shotFolder()) + QStringLiteral("», записи — в «")
            + Folders::forDisplay(RecSettings::fallbackFolder()) + QStringLiteral("».")
                                          : Folders::forDisplay(folder);
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    if (!folder.isEmpty()) {
        line->addWidget(new ClosureButton(QStringLiteral("Сбросить"), false, [self] {
            // The empty value is what exportRow() reads as no choice. The write needs no window,
            // so only the redraw after it depends on self.
            PrefStore::shared().set(key(PrefKey::recFolder), QString());
            if (self)
                self->refill();
        }));
    }
    line->addWidget(new ClosureButton(QStringLiteral("Выбрать…"), false, [self] {
        if (self)
            self->chooseFolder();
    }));
    return PrefUI::row(QStringLiteral("Папка для снимков и записей"), note, std::nullopt, false, box);
}

void SettingsWindow::chooseFolder()
{
    // chooseFolderWith is a hook that can be unset, and it is handed the window; without either,
    // the click does nothing.
    if (!window() || !chooseFolderWith)
        return;
    const QPointer<SettingsWindow> self(this);
    // The answer comes through a callback, which can run after this window is gone. The path is
    // therefore stored outside the self test, and only the redraw is skipped.
    chooseFolderWith(window(), [self](const QString& path) {
        PrefStore::shared().set(key(PrefKey::recFolder), path);
        if (self)
            self->refill();
    });
}

QWidget* SettingsWindow::header(const QString& text)
{
    auto* label = new ToneLabel(text, LabelColor::Tone::secondary, PixelFont::make(11, QFont::DemiBold));
    label->setWordWrap(true);
    label->setMaximumWidth(330);
    return label;
}

// Turns one table cell into a widget: a working switch when the cell has a key, a dash when the
// action does not apply to that kind of capture.
QWidget* SettingsWindow::cell(const Cell& cell)
{
    if (cell.key) {
        // The key is copied because the callback keeps it for the life of the switch, while the
        // Cell passed by afterTable() is a temporary.
        const QString name = *cell.key;
        auto* control = new PrefSwitch(
            PrefStore::shared().boolValue(name), [name](bool on) { PrefStore::shared().set(name, on); });
        // The object name is the preference key, so a switch can be found by its key; the dashes
        // share one name.
        control->setObjectName(name);
        return control;
    }
    auto* dash = new ToneLabel(QStringLiteral("—"), LabelColor::Tone::tertiary, PixelFont::make(13));
    dash->setObjectName(QStringLiteral("AfterDash"));
    dash->setWordWrap(true);
    dash->setMaximumWidth(330);
    return dash;
}

// The caption row and the action rows both go through here. Each cell gets a box of the same fixed
// size with no spacing, so two cells take 140 pixels in every row and the captions stand above
// their switches.
QWidget* SettingsWindow::afterRow(const QString& title, const QList<QWidget*>& cells)
{
    auto* columns = new QWidget;
    auto* line = new QHBoxLayout(columns);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    for (QWidget* view : cells) {
        auto* box = new QWidget;
        box->setFixedSize(70, 22);
        auto* centre = new QHBoxLayout(box);
        centre->setContentsMargins(0, 0, 0, 0);
        // The centre alignment lets the view keep its own size inside the box instead of being
        // stretched to fill it.
        centre->addWidget(view, 0, Qt::AlignCenter);
        line->addWidget(box);
    }
    QWidget* row = PrefUI::row(title, std::nullopt, std::nullopt, false, columns);
    row->setObjectName(QStringLiteral("AfterRow"));
    return row;
}

QWidget* SettingsWindow::afterTable()
{
    struct Line {
        const char* title;
        const char* shot; // nullptr: a dash
        const char* rec;
    };
    // Each line pairs a title with a screenshot key and a recording key. Saving to the folder has
    // afterShotSave and nullptr, so it shows a switch and then a dash. The upload line uses
    // recAutoUpload for recordings, so one key cannot be derived from the other.
    static const Line lines[] = {
        {"Показать миниатюру в углу", PrefKey::afterShotOverlay, PrefKey::afterRecOverlay},
        {"Скопировать в буфер", PrefKey::afterShotCopy, PrefKey::afterRecCopy},
        {"Сохранить в папку", PrefKey::afterShotSave, nullptr},
        {"Загрузить в облако и скопировать ссылку", PrefKey::afterShotUpload, PrefKey::recAutoUpload},
        {"Открыть разметку", PrefKey::afterShotAnnotate, nullptr},
        {"Закрепить на экране", PrefKey::afterShotPin, nullptr},
        {"Открыть видеоредактор", nullptr, PrefKey::afterRecEditor},
        {"Открыть страницу ролика в браузере", nullptr, PrefKey::afterRecOpen},
        {"Сразу готовиться к следующей записи", nullptr, PrefKey::afterRecAgain},
    };
    // The lambda captures nothing, which works only while cell() can be called without an
    // instance.
    auto cellOf = [](const char* name) { return cell(name ? Cell::of(QLatin1String(name)) : Cell::none()); };
    QList<QWidget*> rows;
    rows << afterRow(QStringLiteral("Действие"), {header(QStringLiteral("Снимок")), header(QStringLiteral("Запись"))});
    // Titles hold Cyrillic text and must be decoded as UTF-8; the Latin-1 conversion used for keys
    // would garble them.
    for (const Line& line : lines)
        rows << afterRow(QString::fromUtf8(line.title), {cellOf(line.shot), cellOf(line.rec)});
    auto* table = new QWidget;
    auto* column = new QVBoxLayout(table);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget* row : rows)
        column->addWidget(row);
    return table;
}

// The numbers beside the popup labels are the values kept under the key, for example 1 for the
// right side. Renumbering them would change the meaning of choices already saved.
QList<QWidget*> SettingsWindow::quick()
{
    QList<QWidget*> views;
    views << PrefUI::section(std::nullopt,
        {
            PrefUI::popup(QStringLiteral("Положение на экране"), std::nullopt, std::nullopt,
                key(PrefKey::quickPosition), {{QStringLiteral("Слева"), 0}, {QStringLiteral("Справа"), 1}}),
            PrefUI::toggle(QStringLiteral("Показывать на активном экране"), std::nullopt, std::nullopt,
                key(PrefKey::quickActiveScreen)),
            PrefUI::slider(QStringLiteral("Размер миниатюры"), std::nullopt, key(PrefKey::quickSize), 0, 4, 5),
        });
    std::vector<std::pair<QString, int>> intervals;
    // The word form is fixed, so it suits only numbers that take it in Russian, as these five do.
    // A value such as 3 or 21 would need Plural::count().
    for (int seconds : {5, 10, 15, 30, 60})
        intervals.emplace_back(QStringLiteral("%1 секунд").arg(seconds), seconds);
    views << PrefUI::section(QStringLiteral("Автозакрытие"),
        {
            PrefUI::toggle(QStringLiteral("Закрывать автоматически"),
                QStringLiteral("Пока курсор над миниатюрой, она не закроется."), std::nullopt,
                key(PrefKey::quickAutoClose)),
            PrefUI::popup(QStringLiteral("Действие"), std::nullopt, std::nullopt, key(PrefKey::quickAction),
                {{QStringLiteral("Просто закрыть"), 0}, {QStringLiteral("Сохранить и закрыть"), 1}}),
            PrefUI::popup(
                QStringLiteral("Через сколько"), std::nullopt, std::nullopt, key(PrefKey::quickInterval), intervals),
        });
    views << PrefUI::section(QStringLiteral("Поведение"),
        {
            PrefUI::toggle(QStringLiteral("Закрывать после перетаскивания"),
                QStringLiteral("Удержите Alt, чтобы миниатюра осталась."), std::nullopt, key(PrefKey::quickCloseDrag)),
            PrefUI::toggle(
                QStringLiteral("Закрывать после загрузки"), std::nullopt, std::nullopt, key(PrefKey::quickCloseUpload)),
            PrefUI::popup(QStringLiteral("Кнопка «Сохранить»"), QStringLiteral("Alt меняет на другой вариант."),
                std::nullopt, key(PrefKey::quickSaveAsk),
                {{QStringLiteral("В папку из настроек"), 0}, {QStringLiteral("Спросить, куда"), 1}}),
        });
    return views;
}
