// The recording and mark-up pages: every row writes its own key (tags, not positions), a
// fresh installation shows the defaults, the key overlay asks for trust only when turned on,
// and the microphone list follows the sound server.
#include "PageRowTables.h"

#include "app/prefs/PrefKeys.h"
#include "support/ChildProcess.h"
#include "support/XTools.h"

#include <QProcessEnvironment>

using namespace SettingsTestKit;
using namespace PageRowTables;

namespace {

ChildResult pactl(const QStringList& arguments)
{
    return runProgram(QStringLiteral("pactl"), arguments, QProcessEnvironment::systemEnvironment(), 10000);
}

// A microphone of the sound server for as long as it lives: a re-mapped copy of the desktop's
// null source, under its own name.
struct ExtraMicrophone {
    ExtraMicrophone(const QString& id, const QString& name)
    {
        const ChildResult source = pactl({QStringLiteral("get-default-source")});
        EXPECT_TRUE(source.finished && source.exitCode == 0) << source.err.toStdString();
        const ChildResult loaded = pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
            QStringLiteral("source_name=") + id, QStringLiteral("master=") + QString::fromUtf8(source.out).trimmed(),
            QStringLiteral("source_properties='device.description=\"") + name + QStringLiteral("\"'")});
        EXPECT_TRUE(loaded.finished && loaded.exitCode == 0) << loaded.err.toStdString();
        module = QString::fromUtf8(loaded.out).trimmed();
    }
    ~ExtraMicrophone()
    {
        if (!module.isEmpty())
            pactl({QStringLiteral("unload-module"), module});
    }
    QString module;
};

bool listed(const QString& id)
{
    for (const AudioInput& input : RecSettings::microphones())
        if (input.id == id)
            return true;
    return false;
}

} // namespace

TEST_F(SettingsTest, RecordingSwitchesWriteOnlyTheirKey)
{
    checkToggles(*this, SettingsPage::recording,
        {
            {"Запоминать выбранную область", PrefKey::recRememberArea, false},
            {"Показывать время в трее", PrefKey::recMenuTime, true},
            {"Затемнять всё вокруг области", PrefKey::recDim, true},
            {"Панель управления во время записи", PrefKey::recControls, true},
            {"Режим «Не беспокоить»", PrefKey::recDnd, false},
            {"Показывать курсор", PrefKey::recCursor, true},
            {"Подсвечивать клики", PrefKey::recClicks, false},
            {"Автозум", PrefKey::recAutoZoom, false},
            {"Уменьшать HiDPI до 1x", PrefKey::recScale1x, true},
            {"Записывать звук компьютера", PrefKey::sound, false},
            {"Записывать микрофон", PrefKey::mic, true},
            {"Звук в моно", PrefKey::recMono, false},
            {"Отдельные дорожки", PrefKey::recTracks, false},
        });
}

TEST_F(SettingsTest, RecordingPopupsStoreTheirTags)
{
    window->askKeysTrust = [] { return true; };
    checkPopups(*this, SettingsPage::recording,
        {
            {"Обратный отсчёт", PrefKey::recCountdown, {"Нет", "3 секунды", "5 секунд"}, "3 секунды", "Нет", 0},
            {"Обратный отсчёт", PrefKey::recCountdown, {"Нет", "3 секунды", "5 секунд"}, "3 секунды", "5 секунд", 5},
            {"Сила приближения", PrefKey::recZoomLevel, {"Слабое, 1,5×", "Среднее, 2×", "Сильное, 2,5×"}, "Среднее, 2×",
                "Сильное, 2,5×", 25},
            {"Показывать нажатия клавиш", PrefKey::recKeys, {"Выключено", "Сочетания и служебные", "Все клавиши"},
                "Выключено", "Все клавиши", 2},
            {"Частота кадров", PrefKey::recFps, {"15 к/с", "24 к/с", "30 к/с", "60 к/с"}, "30 к/с", "24 к/с", 24},
            {"Максимальное качество", PrefKey::recQuality, {"720p", "1080p", "1440p", "4K", "Оригинал"}, "1080p",
                "Оригинал", 0},
            {"Максимальное качество", PrefKey::recQuality, {"720p", "1080p", "1440p", "4K", "Оригинал"}, "1080p", "4K",
                2160},
            {"Ширина GIF", PrefKey::recGifWidth, {"480 px", "640 px", "800 px", "1080 px"}, "800 px", "480 px", 480},
            {"Частота GIF", PrefKey::recGifFps, {"10 к/с", "15 к/с", "20 к/с"}, "15 к/с", "20 к/с", 20},
        });
}

TEST_F(SettingsTest, RecordingPageSectionsAndDefaults)
{
    for (const char* key : {PrefKey::recMicDevice, PrefKey::mic, PrefKey::sound})
        prefs().remove(QLatin1String(key));
    showOn(SettingsPage::recording);
    EXPECT_EQ(textsOf(column(), PrefUI::sectionTitleName),
        (QStringList {QStringLiteral("Перед записью и во время"), QStringLiteral("Курсор и клавиши"),
            QStringLiteral("Видео"), QStringLiteral("Звук")}));
    EXPECT_EQ(controlIn<ClosurePopup>(column(), QStringLiteral("Микрофон"))->currentText(),
        QStringLiteral("Системный по умолчанию"));
    EXPECT_TRUE(textsOf(column(), PrefUI::noteName)
                    .contains(QStringLiteral("Когда включены и микрофон, и звук компьютера: две дорожки в файле, для "
                                             "монтажа в другой программе. В браузере и на сайте Quobix слышен только "
                                             "микрофон.")));
}

TEST_F(SettingsTest, KeyOverlayAsksForTrustOnlyWhenTurnedOn)
{
    prefs().remove(QLatin1String(PrefKey::recKeys));
    int asked = 0;
    window->askKeysTrust = [&] {
        ++asked;
        return false;
    };
    showOn(SettingsPage::recording);
    struct Step {
        const char* item;
        long long stored;
        int askedAfter;
    };
    // An untrusted answer keeps the value all the same.
    const Step steps[] = {
        {"Сочетания и служебные", 1, 1}, {"Все клавиши", 2, 2}, {"Выключено", 0, 2}, {"Сочетания и служебные", 1, 3}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.item);
        pick(controlIn<ClosurePopup>(column(), QStringLiteral("Показывать нажатия клавиш")),
            QString::fromUtf8(step.item));
        EXPECT_EQ(prefs().intValue(QLatin1String(PrefKey::recKeys)), step.stored);
        EXPECT_EQ(asked, step.askedAfter);
    }
    prefs().remove(QLatin1String(PrefKey::recKeys));
}

TEST_F(SettingsTest, MicrophonesComeFromTheSoundServerByName)
{
    prefs().remove(QLatin1String(PrefKey::recMicDevice));
    const QString first = QStringLiteral("quobix_settings_mic_a");
    const QString second = QStringLiteral("quobix_settings_mic_b");
    auto micA = std::make_unique<ExtraMicrophone>(first, QStringLiteral("Микрофон А"));
    ExtraMicrophone micB(second, QStringLiteral("Микрофон Б"));
    ASSERT_TRUE(XTools::waitUntil([&] { return listed(first) && listed(second); }));

    showOn(SettingsPage::recording);
    auto* popup = controlIn<ClosurePopup>(column(), QStringLiteral("Микрофон"));
    ASSERT_NE(popup, nullptr);
    QStringList expected {QStringLiteral("Системный по умолчанию")};
    for (const AudioInput& input : RecSettings::microphones())
        expected << input.name;
    EXPECT_EQ(itemsOf(popup), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("Микрофон А")) && expected.contains(QStringLiteral("Микрофон Б")));

    pick(popup, QStringLiteral("Микрофон Б"));
    EXPECT_EQ(prefs().string(QLatin1String(PrefKey::recMicDevice)), second);
    pick(controlIn<ClosurePopup>(column(), QStringLiteral("Микрофон")), QStringLiteral("Системный по умолчанию"));
    EXPECT_EQ(prefs().string(QLatin1String(PrefKey::recMicDevice)), QString());
    pick(controlIn<ClosurePopup>(column(), QStringLiteral("Микрофон")), QStringLiteral("Микрофон А"));
    EXPECT_EQ(prefs().string(QLatin1String(PrefKey::recMicDevice)), first);

    // Unplugged: the page shows the default and the choice stays stored for its return.
    micA.reset();
    ASSERT_TRUE(XTools::waitUntil([&] { return !listed(first); }));
    window->open(SettingsPage::general);
    window->open(SettingsPage::recording);
    settle();
    popup = controlIn<ClosurePopup>(column(), QStringLiteral("Микрофон"));
    EXPECT_EQ(popup->currentText(), QStringLiteral("Системный по умолчанию"));
    EXPECT_FALSE(itemsOf(popup).contains(QStringLiteral("Микрофон А")));
    EXPECT_EQ(prefs().string(QLatin1String(PrefKey::recMicDevice)), first);
    prefs().remove(QLatin1String(PrefKey::recMicDevice));
}

// The page that shows follows the server without being opened again; the choice stays stored.
TEST_F(SettingsTest, AMicrophonePluggedInOrOutWhileThePageShowsIsOfferedOrNot)
{
    const QString id = QStringLiteral("quobix_settings_mic_late");
    prefs().set(QLatin1String(PrefKey::recMicDevice), id);
    const auto offered = [this] {
        auto* popup = controlIn<ClosurePopup>(column(), QStringLiteral("Микрофон"));
        return popup && itemsOf(popup).contains(QStringLiteral("Микрофон В"));
    };
    RecSettings::microphones();
    ASSERT_TRUE(XTools::waitUntil([] { return listed(QStringLiteral("quobix_mic")); }));
    showOn(SettingsPage::recording);
    ASSERT_FALSE(offered());

    auto mic = std::make_unique<ExtraMicrophone>(id, QStringLiteral("Микрофон В"));
    EXPECT_TRUE(XTools::waitUntil(offered)) << "a microphone plugged in";
    EXPECT_EQ(
        controlIn<ClosurePopup>(column(), QStringLiteral("Микрофон"))->currentText(), QStringLiteral("Микрофон В"))
        << "the stored choice is back";
    mic.reset();
    EXPECT_TRUE(XTools::waitUntil([&] { return !offered(); })) << "a microphone unplugged";
    EXPECT_EQ(prefs().string(QLatin1String(PrefKey::recMicDevice)), id);
    prefs().remove(QLatin1String(PrefKey::recMicDevice));
}

TEST_F(SettingsTest, MarkupSwitchesWriteOnlyTheirKey)
{
    checkToggles(*this, SettingsPage::annotate,
        {
            {"Стрелка в обратную сторону", PrefKey::annInvert, false},
            {"Тень у объектов", PrefKey::annShadow, false},
            {"Окно поверх остальных", PrefKey::annOnTop, true},
            {"Значок в панели задач, пока окно открыто", PrefKey::annDock, false},
            {"Сглаживать рисование", PrefKey::annSmooth, true},
            {"Запоминать инструмент фона", PrefKey::annRememberBg, false},
            {"Расширять холст автоматически", PrefKey::annExpand, false},
            {"Подписи цветов", PrefKey::annColorNames, false},
        });
    showOn(SettingsPage::annotate);
    EXPECT_TRUE(textsOf(column(), PrefUI::sectionTitleName).isEmpty());
    EXPECT_EQ(column()->findChildren<PrefSwitch*>().size(), 8);
}
