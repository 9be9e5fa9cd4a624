// The wallpaper and screenshots pages.
#include "app/base/Plural.h"
#include "app/controls/Chip.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/rows/ClosureButton.h"
#include "app/rows/PrefUI.h"
#include "capture/Backdrop.h"
#include "platform/Folders.h"
#include "settings/SettingsWindow.h"

#include <QBoxLayout>
#include <QPointer>

namespace {

// Builds the settings pages for the wallpaper behind window shots and for screenshots in general.
// Rows read and write PrefStore, and where one choice changes what another row shows, the callback
// stores the value and then calls refill(). The window background and the ready-made backdrop are
// tied together: windowBackground() clears the backdrop when the user goes transparent, and the
// backdrop popup in shots() turns the background back on. Both sides have to be changed together
// to keep that rule.
QString key(const char* name)
{
    return QLatin1String(name);
}

PrefStore& prefs()
{
    return PrefStore::shared();
}

} // namespace

// The page has one row or two, depending on the stored mode, so the mode popup is given refill as
// its callback.
QList<QWidget*> SettingsWindow::wallpaper()
{
    const QPointer<SettingsWindow> self(this);
    auto refill = [self] {
        if (self)
            self->refill();
    };
    QList<QWidget*> rows;
    rows << PrefUI::popup(QStringLiteral("Фон за снимками окон"),
        QStringLiteral("Берётся в момент снимка, поэтому при смене рабочих столов обновлять ничего не нужно."),
        std::nullopt, key(PrefKey::wallMode),
        {{QStringLiteral("Обои рабочего стола"), 0}, {QStringLiteral("Своя картинка"), 1}}, refill);
    // Mode 1 is the user's own picture; with mode 0 the file row is left out, though a path chosen
    // earlier stays stored.
    if (prefs().intValue(key(PrefKey::wallMode)) == 1) {
        const QString path = prefs().string(key(PrefKey::wallPath));
        rows << PrefUI::row(QStringLiteral("Картинка"),
            path.isEmpty() ? QStringLiteral("Не выбрана") : Folders::forDisplay(path), std::nullopt, false,
            new ClosureButton(QStringLiteral("Выбрать…"), false, [self] {
                // chooseImage is a hook that can be unset, in which case the button does nothing.
                if (!self || !self->chooseImage)
                    return;
                const std::optional<QUrl> chosen = self->chooseImage();
                // A cancelled choice keeps the old path. A URL that is not a local file is refused
                // as well, because toLocalFile() would give an empty string for it and the row
                // would then read as nothing chosen.
                if (!chosen || !chosen->isLocalFile())
                    return;
                prefs().set(key(PrefKey::wallPath), chosen->toLocalFile());
                // The window is tested a second time because it can be destroyed while
                // chooseImage() is running.
                if (self)
                    self->refill();
            }));
    }
    return {PrefUI::section(std::nullopt, rows)};
}

// Two chips act as a pair of radio buttons over winBackground, where 0 is the wallpaper and 1 is
// transparent. They hold no choice of their own and ask the store through isOn.
QWidget* SettingsWindow::windowBackground()
{
    const QPointer<SettingsWindow> self(this);
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* wallpaperChip = new Chip(QStringLiteral("photo"), QStringLiteral("С обоями"), false);
    auto* clearChip = new Chip(QStringLiteral("checkerboard.rectangle"), QStringLiteral("Прозрачный"), false);
    wallpaperChip->setAccessibleName(wallpaperChip->title());
    clearChip->setAccessibleName(clearChip->title());
    wallpaperChip->isOn = [] { return prefs().intValue(key(PrefKey::winBackground)) == 0; };
    // Testing for anything but 0 makes this the exact opposite of the other chip, so one and only
    // one is on whatever number is stored.
    clearChip->isOn = [] { return prefs().intValue(key(PrefKey::winBackground)) != 0; };
    // Each chip's callback refers to both chips, and weak pointers let it run even if one of them
    // has already been destroyed.
    const QPointer<Chip> weakWallpaper(wallpaperChip);
    const QPointer<Chip> weakClear(clearChip);
    auto pick = [self, weakWallpaper, weakClear](int value) {
        // The value has to be stored before the refreshes, since isOn reads it from there.
        prefs().set(key(PrefKey::winBackground), value);
        if (weakWallpaper)
            weakWallpaper->refresh();
        if (weakClear)
            weakClear->refresh();
        // Going back to the wallpaper leaves shotBackdrop alone; only the transparent choice
        // conflicts with it.
        if (value == 0)
            return;
        // A backdrop needs a background: going transparent drops it.
        if (prefs().intValue(key(PrefKey::shotBackdrop)) >= 1) {
            // With backdrop 3 stored, a click on the transparent chip saves winBackground as 1,
            // finds 3 >= 1 and sets the backdrop to 0. The refill is needed because the backdrop
            // popup would still show the old choice.
            prefs().set(key(PrefKey::shotBackdrop), 0);
            if (self)
                self->refill();
        }
    };
    wallpaperChip->onClick = [pick] { pick(0); };
    clearChip->onClick = [pick] { pick(1); };
    wallpaperChip->refresh();
    clearChip->refresh();
    line->addWidget(wallpaperChip);
    line->addWidget(clearChip);
    return PrefUI::row(QStringLiteral("Фон"), std::nullopt, std::nullopt, false, box);
}

QList<QWidget*> SettingsWindow::shots()
{
    const QPointer<SettingsWindow> self(this);
    QList<QWidget*> views;

    std::vector<std::pair<QString, int>> timers;
    // The label goes through Plural::count() because the word differs here: 3 takes секунды, while
    // 5 and 10 take секунд.
    for (int seconds : {3, 5, 10})
        timers.emplace_back(
            Plural::count(seconds, QStringLiteral("секунда"), QStringLiteral("секунды"), QStringLiteral("секунд")),
            seconds);
    views << PrefUI::section(std::nullopt,
        {
            PrefUI::popup(QStringLiteral("Формат файла"), std::nullopt, std::nullopt, key(PrefKey::shotFormat),
                {{QStringLiteral("PNG"), 0}, {QStringLiteral("JPEG"), 1}}),
            PrefUI::toggle(QStringLiteral("Приводить к sRGB"), std::nullopt,
                QStringLiteral("Переводит цвета снимка в стандартный профиль sRGB. Тогда в браузере, документах, на "
                               "чужом экране и в нейросети цвета будут такими же, как у вас. Без этого в файле "
                               "остаётся профиль вашего дисплея, обычно Display P3, и в других программах цвета "
                               "могут выглядеть ярче или бледнее."),
                key(PrefKey::shotSrgb)),
            PrefUI::toggle(QStringLiteral("Уменьшать HiDPI до 1x"), std::nullopt,
                QStringLiteral("На экране HiDPI каждая точка состоит из 2×2 пикселей, поэтому снимок получается "
                               "вдвое больше по ширине и высоте, а файл весит в 3–4 раза больше. С этой настройкой "
                               "снимок сохраняется в том размере, в каком вы видите его на экране. Так удобнее для "
                               "нейросетей (меньше токенов, быстрее загрузка), писем и чатов. Выключите, если нужна "
                               "максимальная чёткость, например для печати или сильного увеличения."),
                key(PrefKey::shotScale1x)),
            PrefUI::toggle(QStringLiteral("Рамка в 1 пиксель"), std::nullopt,
                QStringLiteral("Тонкая серая линия по краю снимка. Нужна, когда снимок со светлым фоном вставляют "
                               "на белую страницу или в документ и он сливается с фоном."),
                key(PrefKey::shotBorder)),
            PrefUI::popup(QStringLiteral("Таймер снимка"), std::nullopt, std::nullopt, key(PrefKey::shotTimer), timers),
            PrefUI::toggle(QStringLiteral("Показывать курсор"),
                QStringLiteral("Только на снимке всего экрана и с таймером."), std::nullopt, key(PrefKey::shotCursor)),
            PrefUI::toggle(QStringLiteral("Замораживать экран при выборе области"), std::nullopt,
                QStringLiteral("Экран застывает в момент нажатия сочетания, и область выбирается на неподвижной "
                               "картинке. Так получится снять открытое меню, всплывающую подсказку или кадр видео: "
                               "они не исчезнут и не сдвинутся, пока вы тянете рамку."),
                key(PrefKey::shotFreeze)),
        });

    // Zero is reserved for no backdrop. The tests on shotBackdrop treat any value from 1 up as a
    // chosen one, so an index of 0 from Backdrop::menu() would read as none.
    std::vector<std::pair<QString, int>> backdrops = {{QStringLiteral("Нет"), 0}};
    for (const auto& [name, index] : Backdrop::menu())
        backdrops.emplace_back(name, index);
    views << PrefUI::section(QStringLiteral("Снимки окон"),
        {
            windowBackground(),
            PrefUI::popup(QStringLiteral("Готовые фоны"),
                QStringLiteral("Заливка вместо обоев. Выбор включает фон вокруг окна."), std::nullopt,
                key(PrefKey::shotBackdrop), backdrops,
                [self] {
                    // A backdrop is drawn as the background, so choosing one turns the background on.
                    if (prefs().intValue(key(PrefKey::shotBackdrop)) > 0)
                        prefs().set(key(PrefKey::winBackground), 0);
                    // The refill runs for every choice, so the chips made by windowBackground()
                    // show the value this callback may just have written.
                    if (self)
                        self->refill();
                }),
            PrefUI::slider(QStringLiteral("Отступ вокруг окна"), QStringLiteral("Только если вокруг окна есть фон."),
                key(PrefKey::winPadding), 0, 120, 0),
            PrefUI::toggle(QStringLiteral("Тень окна"), std::nullopt, std::nullopt, key(PrefKey::winShadow)),
            PrefUI::row(QStringLiteral("Настройки снимков окон"), std::nullopt, std::nullopt, false,
                new ClosureButton(QStringLiteral("Сбросить"), false,
                    [self] {
                        // Reset removes the keys instead of writing values, so this code holds no
                        // second copy of the defaults. The list covers the four preferences of
                        // this section, and a setting added to the section has to be added here
                        // too, or the button will leave it unchanged.
                        for (const char* name :
                            {PrefKey::winBackground, PrefKey::winPadding, PrefKey::winShadow, PrefKey::shotBackdrop})
                            prefs().remove(key(name));
                        if (self)
                            self->refill();
                    })),
        });

    // These two switches affect nothing else on the page, so they need no callback and no refill.
    views << PrefUI::section(QStringLiteral("Выбор области"),
        {
            PrefUI::toggle(QStringLiteral("Перекрестие на весь экран"), std::nullopt,
                QStringLiteral("Тонкие линии от курсора через весь экран, по горизонтали и вертикали. С ними легче "
                               "выровнять рамку по краю кнопки, таблицы или окна."),
                key(PrefKey::crossMode)),
            PrefUI::toggle(QStringLiteral("Лупа"),
                QStringLiteral("Показывает пиксели у курсора. Рамка выбора появится чуть позже: сначала снимается "
                               "экран."),
                std::nullopt, key(PrefKey::crossLoupe)),
        });
    return views;
}
