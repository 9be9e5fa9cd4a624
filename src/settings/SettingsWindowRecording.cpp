// The recording and mark-up pages.
#include "app/base/Plural.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "app/rows/PrefUI.h"
#include "settings/SettingsWindow.h"

#include <QPointer>

namespace {

// Builds the settings pages for screen recording and for the mark-up window, as lists of PrefUI
// sections whose rows are bound to preference keys. recording() also takes a snapshot of the
// microphones into m_microphones and fills the device popup from it. microphonesChanged() later
// compares that snapshot with the current devices and calls refill() only when the visible
// recording page is out of date. annotate() has no such state: it turns a constant table into
// switches.
QString key(const char* name)
{
    return QLatin1String(name);
}

// Makes popup entries whose stored value is the bare number and whose label adds the unit. The
// unit has to bring its own leading space: 15 with " к/с" gives the label "15 к/с" and the value
// 15.
std::vector<std::pair<QString, int>> numbered(std::initializer_list<int> numbers, const QString& unit)
{
    std::vector<std::pair<QString, int>> items;
    for (int number : numbers)
        items.emplace_back(QString::number(number) + unit, number);
    return items;
}

// Russian needs three word forms, as in 1 секунда, 3 секунды and 5 секунд, so the unit cannot
// simply be appended as numbered() does.
QString seconds(int n)
{
    return Plural::count(n, QStringLiteral("секунда"), QStringLiteral("секунды"), QStringLiteral("секунд"));
}

} // namespace

QList<QWidget*> SettingsWindow::recording()
{
    // Only the key display popup needs the window in its callback; the pointer lets that callback
    // notice when the window has been destroyed.
    const QPointer<SettingsWindow> self(this);
    // Built before any row, so the list is the one present now.
    m_microphones = RecSettings::microphones();
    // The first entry pairs the system default with an empty id, so an empty recMicDevice value
    // means no particular device.
    std::vector<std::pair<QString, QString>> microphones {{QStringLiteral("Системный по умолчанию"), QString()}};
    // The id is what gets stored, and the name is only for show. A device that reports no name is
    // listed by its id, so its entry is not left blank.
    for (const AudioInput& input : m_microphones)
        microphones.emplace_back(input.name.isEmpty() ? input.id : input.name, input.id);

    QList<QWidget*> views;
    views << PrefUI::section(QStringLiteral("Перед записью и во время"),
        {
            PrefUI::toggle(QStringLiteral("Запоминать выбранную область"), std::nullopt, std::nullopt,
                key(PrefKey::recRememberArea)),
            PrefUI::toggle(
                QStringLiteral("Показывать время в трее"), std::nullopt, std::nullopt, key(PrefKey::recMenuTime)),
            PrefUI::toggle(
                QStringLiteral("Затемнять всё вокруг области"), std::nullopt, std::nullopt, key(PrefKey::recDim)),
            PrefUI::popup(QStringLiteral("Обратный отсчёт"), std::nullopt, std::nullopt, key(PrefKey::recCountdown),
                {{QStringLiteral("Нет"), 0}, {seconds(3), 3}, {seconds(5), 5}}),
            PrefUI::toggle(QStringLiteral("Панель управления во время записи"),
                QStringLiteral("Пауза, стоп, начать заново и удалить. В ролик панель не попадает."), std::nullopt,
                key(PrefKey::recControls)),
            PrefUI::toggle(QStringLiteral("Режим «Не беспокоить»"),
                QStringLiteral("Уведомления не попадают в ролик. На экране они видны, как обычно, а их звук остаётся."),
                std::nullopt, key(PrefKey::recDnd)),
        });

    // Two popups here store coded numbers. The zoom level is kept in tenths, so 1.5× is 15 and
    // 2.5× is 25, which keeps it an integer. The key display mode runs from 0 for off to 2 for all
    // keys, and its callback reads the stored mode back: 1 and 2 call askKeysTrust() if that hook
    // is set, while 0 asks for nothing.
    views << PrefUI::section(QStringLiteral("Курсор и клавиши"),
        {
            PrefUI::toggle(QStringLiteral("Показывать курсор"), std::nullopt, std::nullopt, key(PrefKey::recCursor)),
            PrefUI::toggle(QStringLiteral("Подсвечивать клики"), std::nullopt, std::nullopt, key(PrefKey::recClicks)),
            PrefUI::toggle(QStringLiteral("Автозум"),
                QStringLiteral("После записи камера сама плавно приближается к местам, где вы кликали, и ведёт за "
                               "курсором. Экран пишется в полном разрешении, чтобы текст при приближении оставался "
                               "чётким."),
                std::nullopt, key(PrefKey::recAutoZoom)),
            PrefUI::popup(QStringLiteral("Сила приближения"), std::nullopt, std::nullopt, key(PrefKey::recZoomLevel),
                {{QStringLiteral("Слабое, 1,5×"), 15}, {QStringLiteral("Среднее, 2×"), 20},
                    {QStringLiteral("Сильное, 2,5×"), 25}}),
            PrefUI::popup(QStringLiteral("Показывать нажатия клавиш"),
                QStringLiteral("При записи одного окна клавиши не показываются. В режиме «Все клавиши» в ролик "
                               "попадёт набранный текст, в том числе в терминале, — и пароль для sudo тоже. Поля "
                               "паролей пропускаются, если программа сообщает о них службе специальных "
                               "возможностей."),
                std::nullopt, key(PrefKey::recKeys),
                {{QStringLiteral("Выключено"), 0}, {QStringLiteral("Сочетания и служебные"), 1},
                    {QStringLiteral("Все клавиши"), 2}},
                [self] {
                    // The answer changes nothing here: the overlay tells the user itself when
                    // it cannot see the keys.
                    if (self && self->askKeysTrust && PrefStore::shared().intValue(key(PrefKey::recKeys)) >= 1)
                        self->askKeysTrust();
                }),
        });

    // The quality popup stores a line count, such as 2160 for 4K, and 0 stands for the original
    // size. Code that reads recQuality has to treat 0 as a special case and not as a height. Frame
    // rates and GIF widths are stored as the plain numbers shown in their labels.
    views << PrefUI::section(QStringLiteral("Видео"),
        {
            PrefUI::popup(QStringLiteral("Частота кадров"), std::nullopt, std::nullopt, key(PrefKey::recFps),
                numbered({15, 24, 30, 60}, QStringLiteral(" к/с"))),
            PrefUI::popup(QStringLiteral("Максимальное качество"),
                QStringLiteral("На HiDPI-экране 1080p и 1440p пишутся в его родном разрешении, чтобы текст не "
                               "мылился."),
                std::nullopt, key(PrefKey::recQuality),
                {{QStringLiteral("720p"), 720}, {QStringLiteral("1080p"), 1080}, {QStringLiteral("1440p"), 1440},
                    {QStringLiteral("4K"), 2160}, {QStringLiteral("Оригинал"), 0}}),
            PrefUI::toggle(QStringLiteral("Уменьшать HiDPI до 1x"), std::nullopt,
                QStringLiteral("Ролик записывается в том размере, в каком вы видите экран, а не в двойном разрешении "
                               "HiDPI. Файл меньше, загрузка по ссылке быстрее, а мелкий текст становится чуть менее "
                               "чётким."),
                key(PrefKey::recScale1x)),
            PrefUI::popup(QStringLiteral("Ширина GIF"),
                QStringLiteral("GIF сохраняется кнопкой в окне готовой записи и в редакторе, до 2 минут ролика."),
                std::nullopt, key(PrefKey::recGifWidth), numbered({480, 640, 800, 1080}, QStringLiteral(" px"))),
            PrefUI::popup(QStringLiteral("Частота GIF"), std::nullopt, std::nullopt, key(PrefKey::recGifFps),
                numbered({10, 15, 20}, QStringLiteral(" к/с"))),
        });

    // The microphone popup is filled from the list made at the top of this method, so its entries
    // match m_microphones, which microphonesChanged() relies on when it looks for a difference.
    views << PrefUI::section(QStringLiteral("Звук"),
        {
            PrefUI::toggle(
                QStringLiteral("Записывать звук компьютера"), std::nullopt, std::nullopt, key(PrefKey::sound)),
            PrefUI::toggle(QStringLiteral("Записывать микрофон"), std::nullopt, std::nullopt, key(PrefKey::mic)),
            PrefUI::stringPopup(QStringLiteral("Микрофон"), std::nullopt, key(PrefKey::recMicDevice), microphones),
            PrefUI::toggle(QStringLiteral("Звук в моно"), std::nullopt, std::nullopt, key(PrefKey::recMono)),
            PrefUI::toggle(QStringLiteral("Отдельные дорожки"),
                QStringLiteral("Когда включены и микрофон, и звук компьютера: две дорожки в файле, для монтажа в "
                               "другой программе. В браузере и на сайте Quobix слышен только микрофон."),
                std::nullopt, key(PrefKey::recTracks)),
        });
    return views;
}

// Compares the devices present now with the list the popup was built from. The page and visibility
// tests come first, so the devices are queried only when a redraw could be seen. If the lists are
// equal nothing is rebuilt, and the user's place on the page is not disturbed.
void SettingsWindow::microphonesChanged()
{
    // The default's changes and a hidden window leave the page as it is; it is built anew when
    // opened.
    if (m_page == SettingsPage::recording && window() && window()->isVisible()
        && RecSettings::microphones() != m_microphones)
        refill();
}

QList<QWidget*> SettingsWindow::annotate()
{
    // A null note means that the row has no note at all; title and key are required, since both
    // are converted without a test.
    struct Switch {
        const char* title;
        const char* note;
        const char* key;
    };
    // The table is constexpr, so a new line can use only string literals and keys that are
    // compile-time constants. Its order is the order of the rows.
    static constexpr Switch switches[] = {
        {"Стрелка в обратную сторону", "Alt при рисовании меняет направление на время.", PrefKey::annInvert},
        {"Тень у объектов", nullptr, PrefKey::annShadow},
        {"Окно поверх остальных", nullptr, PrefKey::annOnTop},
        {"Значок в панели задач, пока окно открыто", nullptr, PrefKey::annDock},
        {"Сглаживать рисование", "Для инструмента «Карандаш».", PrefKey::annSmooth},
        {"Запоминать инструмент фона", "Следующий снимок откроется с той же заливкой.", PrefKey::annRememberBg},
        {"Расширять холст автоматически", "Пометка за краем снимка увеличивает картинку. Новое место залито белым.",
            PrefKey::annExpand},
        {"Подписи цветов", "Название выбранного цвета рядом с образцом.", PrefKey::annColorNames},
    };
    QList<QWidget*> rows;
    for (const Switch& s : switches) {
        // The null test matters because QString::fromUtf8(nullptr) gives an empty string, and
        // wrapping that would pass a note that is present but blank. The explicit optional type is
        // needed as QString and std::nullopt have no common type for the conditional operator.
        const std::optional<QString> note = s.note ? std::optional<QString>(QString::fromUtf8(s.note)) : std::nullopt;
        rows << PrefUI::toggle(QString::fromUtf8(s.title), note, std::nullopt, key(s.key));
    }
    // The page is a single section without a heading, returned as a list of one to match the other
    // pages.
    return {PrefUI::section(std::nullopt, rows)};
}
