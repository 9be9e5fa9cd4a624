#include "settings/SettingsPage.h"

#include "app/look/Brand.h"

namespace SettingsPages {

namespace {

struct Info {
    const char* title;
    const char* symbol;
    QRgb color; // 0: the accent
};

// The system colours of the tiles: grey, indigo, purple, teal, blue, orange, green, cyan.
constexpr Info infos[] = {
    {"Основные", "gearshape.fill", 0xff8e8e93},
    {"Горячие клавиши", "command", 0xff5856d6},
    {"Быстрый доступ", "rectangle.stack.fill", 0xffaf52de},
    {"Обои", "photo.fill", 0xff30b0c7},
    {"Снимки", "camera.viewfinder", 0xff007aff},
    {"Запись экрана", "video.fill", 0},
    {"Разметка", "pencil.tip", 0xffff9500},
    {"Буфер обмена", "list.clipboard.fill", 0xff34c759},
    {"Облако", "cloud.fill", 0xff32ade6},
    {"Дополнительно", "slider.horizontal.3", 0xff8e8e93},
    {"О программе", "info", 0xff8e8e93},
};

const Info& infoOf(SettingsPage page)
{
    return infos[static_cast<int>(page)];
}

} // namespace

const std::array<SettingsPage, 11>& all()
{
    static const std::array<SettingsPage, 11> pages
        = {SettingsPage::general, SettingsPage::shortcuts, SettingsPage::quick, SettingsPage::wallpaper,
            SettingsPage::shots, SettingsPage::recording, SettingsPage::annotate, SettingsPage::clipboard,
            SettingsPage::cloud, SettingsPage::advanced, SettingsPage::about};
    return pages;
}

QString title(SettingsPage page)
{
    return QString::fromUtf8(infoOf(page).title);
}

QString symbol(SettingsPage page)
{
    return QString::fromLatin1(infoOf(page).symbol);
}

QColor color(SettingsPage page)
{
    const QRgb rgb = infoOf(page).color;
    return rgb == 0 ? Brand::coral() : QColor::fromRgba(rgb);
}

} // namespace SettingsPages
