// The general and quick-access pages: each row writes its preference on simulated input, a
// rebuilt page and a fresh read of the preferences file show it, and a fresh installation
// shows the defaults.
#include "SettingsTestKit.h"

#include "app/controls/Toast.h"
#include "app/prefs/PrefKeys.h"
#include "platform/ActivationPolicy.h"
#include "platform/LoginItem.h"
#include "platform/SystemSound.h"
#include "support/FileTools.h"
#include "support/ToastText.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

using namespace SettingsTestKit;

namespace {

// What the preferences file holds for `key`, read the way another process would read it.
QVariant onDisk(const QString& key)
{
    QSettings file(prefs().fileName(), QSettings::IniFormat);
    return file.value(key);
}

struct ToggleRow {
    SettingsPage page;
    const char* title;
    const char* key;
    bool byDefault;
};

struct PopupRow {
    SettingsPage page;
    const char* title;
    const char* key;
    std::vector<QString> items; // in order
    QString shownByDefault;
    QString picked;
    int stored;
};

} // namespace

TEST_F(SettingsTest, TogglesWriteTheirKeyAndShowItWhenRebuilt)
{
    const ToggleRow rows[] = {
        {SettingsPage::general, "Показывать значок в трее", PrefKey::appMenuIcon, true},
        {SettingsPage::general, "Звук при снимке", PrefKey::soundOn, false},
        {SettingsPage::quick, "Показывать на активном экране", PrefKey::quickActiveScreen, true},
        {SettingsPage::quick, "Закрывать автоматически", PrefKey::quickAutoClose, false},
        {SettingsPage::quick, "Закрывать после перетаскивания", PrefKey::quickCloseDrag, true},
        {SettingsPage::quick, "Закрывать после загрузки", PrefKey::quickCloseUpload, true},
        {SettingsPage::shots, "Приводить к sRGB", PrefKey::shotSrgb, false},
        {SettingsPage::shots, "Уменьшать HiDPI до 1x", PrefKey::shotScale1x, true},
        {SettingsPage::shots, "Рамка в 1 пиксель", PrefKey::shotBorder, false},
        {SettingsPage::shots, "Показывать курсор", PrefKey::shotCursor, false},
        {SettingsPage::shots, "Замораживать экран при выборе области", PrefKey::shotFreeze, true},
        {SettingsPage::shots, "Тень окна", PrefKey::winShadow, false},
        {SettingsPage::shots, "Перекрестие на весь экран", PrefKey::crossMode, true},
        {SettingsPage::shots, "Лупа", PrefKey::crossLoupe, false},
    };
    int menuIconCalls = 0;
    window->actions.menuIconChanged = [&] { ++menuIconCalls; };
    for (const ToggleRow& row : rows) {
        SCOPED_TRACE(row.title);
        const QString key = QLatin1String(row.key);
        prefs().remove(key);
        showOn(row.page);
        auto* toggle = controlIn<PrefSwitch>(column(), QString::fromUtf8(row.title));
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->isOn(), row.byDefault);
        click(toggle);
        EXPECT_EQ(prefs().boolValue(key), !row.byDefault);
        EXPECT_EQ(onDisk(key).toBool(), !row.byDefault);
        showOn(row.page);
        EXPECT_EQ(controlIn<PrefSwitch>(column(), QString::fromUtf8(row.title))->isOn(), !row.byDefault);
        prefs().remove(key);
    }
    EXPECT_EQ(menuIconCalls, 1);
}

TEST_F(SettingsTest, PopupsOfferTheirItemsAndStoreThePickedValue)
{
    const PopupRow rows[] = {
        {SettingsPage::quick, "Положение на экране", PrefKey::quickPosition, {"Слева", "Справа"}, "Слева", "Справа", 1},
        {SettingsPage::quick, "Действие", PrefKey::quickAction, {"Просто закрыть", "Сохранить и закрыть"},
            "Просто закрыть", "Сохранить и закрыть", 1},
        {SettingsPage::quick, "Через сколько", PrefKey::quickInterval,
            {"5 секунд", "10 секунд", "15 секунд", "30 секунд", "60 секунд"}, "30 секунд", "15 секунд", 15},
        {SettingsPage::quick, "Кнопка «Сохранить»", PrefKey::quickSaveAsk, {"В папку из настроек", "Спросить, куда"},
            "В папку из настроек", "Спросить, куда", 1},
        {SettingsPage::shots, "Формат файла", PrefKey::shotFormat, {"PNG", "JPEG"}, "PNG", "JPEG", 1},
        {SettingsPage::shots, "Таймер снимка", PrefKey::shotTimer, {"3 секунды", "5 секунд", "10 секунд"}, "5 секунд",
            "10 секунд", 10},
        {SettingsPage::shots, "Таймер снимка", PrefKey::shotTimer, {"3 секунды", "5 секунд", "10 секунд"}, "5 секунд",
            "3 секунды", 3},
        {SettingsPage::wallpaper, "Фон за снимками окон", PrefKey::wallMode, {"Обои рабочего стола", "Своя картинка"},
            "Обои рабочего стола", "Своя картинка", 1},
    };
    for (const PopupRow& row : rows) {
        SCOPED_TRACE(std::string(row.title) + " → " + row.picked.toStdString());
        const QString key = QLatin1String(row.key);
        prefs().remove(key);
        showOn(row.page);
        auto* popup = controlIn<ClosurePopup>(column(), QString::fromUtf8(row.title));
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(itemsOf(popup), QStringList(row.items.begin(), row.items.end()));
        EXPECT_EQ(popup->currentText(), row.shownByDefault);
        pick(popup, row.picked);
        EXPECT_EQ(prefs().intValue(key), row.stored);
        EXPECT_EQ(onDisk(key).toInt(), row.stored);
        showOn(row.page);
        EXPECT_EQ(controlIn<ClosurePopup>(column(), QString::fromUtf8(row.title))->currentText(), row.picked);
        prefs().remove(key);
    }
}

TEST_F(SettingsTest, ThumbnailSizeStopsOnItsFiveMarks)
{
    prefs().remove(QLatin1String(PrefKey::quickSize));
    showOn(SettingsPage::quick);
    auto* slider = controlIn<ClosureSlider>(column(), QStringLiteral("Размер миниатюры"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->tickCount(), 5);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 2);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(prefs().intValue(QLatin1String(PrefKey::quickSize)), 3);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(prefs().intValue(QLatin1String(PrefKey::quickSize)), 4);
    prefs().remove(QLatin1String(PrefKey::quickSize));
}

TEST_F(SettingsTest, QuickAccessRowsAndTheirNotes)
{
    showOn(SettingsPage::quick);
    EXPECT_EQ(textsOf(column(), PrefUI::sectionTitleName),
        (QStringList {QStringLiteral("Автозакрытие"), QStringLiteral("Поведение")}));
    EXPECT_EQ(textsOf(column(), PrefUI::noteName),
        (QStringList {QStringLiteral("Пока курсор над миниатюрой, она не закроется."),
            QStringLiteral("Удержите Alt, чтобы миниатюра осталась."),
            QStringLiteral("Alt меняет на другой вариант.")}));
}

TEST_F(SettingsTest, AfterCaptureTableHasASwitchOrADashInEachColumn)
{
    showOn(SettingsPage::general);
    struct Line {
        const char* title;
        const char* shot; // nullptr: a dash
        const char* rec;
    };
    const Line lines[] = {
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
    const QList<QWidget*> rows = column()->findChildren<QWidget*>(QStringLiteral("AfterRow"));
    ASSERT_EQ(rows.size(), 10);
    QStringList headers;
    for (QLabel* label : rows[0]->findChildren<QLabel*>())
        headers << label->text();
    EXPECT_EQ(headers, (QStringList {QStringLiteral("Действие"), QStringLiteral("Снимок"), QStringLiteral("Запись")}));
    for (int i = 0; i < 9; ++i) {
        const Line& line = lines[i];
        SCOPED_TRACE(line.title);
        QWidget* row = rows[i + 1];
        EXPECT_EQ(row->findChild<QLabel*>(QLatin1String(PrefUI::titleName))->text(), QString::fromUtf8(line.title));
        QStringList cells;
        for (QWidget* cell : row->findChildren<QWidget*>()) {
            if (qobject_cast<PrefSwitch*>(cell))
                cells << cell->objectName();
            else if (cell->objectName() == QStringLiteral("AfterDash"))
                cells << QStringLiteral("—");
        }
        const auto name = [](const char* key) { return key ? QString::fromLatin1(key) : QStringLiteral("—"); };
        EXPECT_EQ(cells, (QStringList {name(line.shot), name(line.rec)}));
        // Each switch writes its own key.
        for (PrefSwitch* toggle : row->findChildren<PrefSwitch*>()) {
            const QString key = toggle->objectName();
            const bool before = prefs().boolValue(key);
            click(toggle);
            EXPECT_EQ(prefs().boolValue(key), !before) << key.toStdString();
            EXPECT_EQ(onDisk(key).toBool(), !before) << key.toStdString();
            prefs().remove(key);
        }
    }
}

TEST_F(SettingsTest, SoundPickPlaysItOnceAndAnUnknownStoredNameShowsTink)
{
    QStringList played;
    SystemSound::setPlayReplacement([&](const QString& file) { played << file; });
    prefs().set(QLatin1String(PrefKey::soundName), QStringLiteral("Sosumi"));
    showOn(SettingsPage::general);
    auto* popup = controlIn<ClosurePopup>(column(), QStringLiteral("Какой звук"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(itemsOf(popup),
        (QStringList {"Tink", "Pop", "Glass", "Ping", "Purr", "Bottle", "Funk", "Hero", "Morse", "Submarine"}));
    EXPECT_EQ(popup->currentText(), QStringLiteral("Tink"));
    EXPECT_EQ(prefs().string(QLatin1String(PrefKey::soundName)), QStringLiteral("Sosumi"));

    pick(popup, QStringLiteral("Submarine"));
    EXPECT_EQ(prefs().string(QLatin1String(PrefKey::soundName)), QStringLiteral("Submarine"));
    const std::optional<QString> file = SystemSound::fileOf(QStringLiteral("Submarine"));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(played, QStringList {*file});
    SystemSound::setPlayReplacement({});
    prefs().remove(QLatin1String(PrefKey::soundName));
}

TEST_F(SettingsTest, TaskbarIconAndWallpaperButton)
{
    prefs().remove(QLatin1String(PrefKey::appDock));
    ActivationPolicy::set(ActivationPolicy::Accessory);
    showOn(SettingsPage::general);
    click(controlIn<PrefSwitch>(column(), QStringLiteral("Показывать значок на панели задач")));
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Regular);
    showOn(SettingsPage::general);
    click(controlIn<PrefSwitch>(column(), QStringLiteral("Показывать значок на панели задач")));
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Accessory);

    QWidget* row = rowTitled(column(), QStringLiteral("Убирать значки рабочего стола из кадра"));
    ASSERT_NE(row, nullptr);
    click(row->findChild<PrefSwitch*>());
    EXPECT_TRUE(prefs().boolValue(QLatin1String(PrefKey::shotHideIcons)));
    click(row->findChild<ClosureButton*>());
    EXPECT_EQ(window->page(), SettingsPage::wallpaper);
    prefs().remove(QLatin1String(PrefKey::shotHideIcons));
    prefs().remove(QLatin1String(PrefKey::appDock));
}

TEST_F(SettingsTest, FolderChooserIsAWindowModalDialogAndCancelChangesNothing)
{
    prefs().set(QLatin1String(PrefKey::recFolder), QString());
    showOn(SettingsPage::general);
    click(controlIn<ClosureButton>(column(), QStringLiteral("Папка для снимков и записей")));
    auto* dialog = window->window()->findChild<QFileDialog*>(QStringLiteral("FolderChooser"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    dialog->reject();
    settle();
    EXPECT_EQ(prefs().string(QLatin1String(PrefKey::recFolder)), QString());
    EXPECT_EQ(
        rowTitled(column(), QStringLiteral("Папка для снимков и записей"))->findChildren<ClosureButton*>().size(), 1);
}

TEST_F(SettingsTest, LaunchAtLoginWritesAValidEntryAndReportsAFailure)
{
    const QString entry = LoginItem::entryPath();
    QFile::remove(entry);
    showOn(SettingsPage::general);
    const QString title = QStringLiteral("Запускать при входе в систему");
    EXPECT_FALSE(controlIn<PrefSwitch>(column(), title)->isOn());

    click(controlIn<PrefSwitch>(column(), title));
    ASSERT_TRUE(QFileInfo::exists(entry));
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(written.readAll())
                    .split(QLatin1Char('\n'))
                    .contains(QStringLiteral("Exec=\"%1\"").arg(QCoreApplication::applicationFilePath())));
    showOn(SettingsPage::general);
    EXPECT_TRUE(controlIn<PrefSwitch>(column(), title)->isOn());

    click(controlIn<PrefSwitch>(column(), title));
    EXPECT_FALSE(QFileInfo::exists(entry));

    // The autostart folder cannot be made (a file stands in its place): the notice, and the
    // switch keeps the position the user gave it.
    const QString folder = QFileInfo(entry).absolutePath();
    QDir(folder).removeRecursively();
    ASSERT_TRUE(writeFile(folder, "not a folder"));
    showOn(SettingsPage::general);
    auto* toggle = controlIn<PrefSwitch>(column(), title);
    click(toggle);
    EXPECT_EQ(shownToastText(), QStringLiteral("Не получилось изменить автозапуск"));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_FALSE(LoginItem::isEnabled());
    QFile::remove(folder);
}
