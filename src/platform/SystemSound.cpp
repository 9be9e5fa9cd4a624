#include "platform/SystemSound.h"

#include <QApplication>
#include <QFileInfo>

#include <utility>

namespace {

std::function<void()> gReplacement;

const QString kThemeFolder = QStringLiteral("/usr/share/sounds/freedesktop/stereo/");

// The names the settings offer, each to the theme event that sounds closest to it.
const std::pair<const char*, const char*> kSounds[] = {
    {"Tink", "message"},
    {"Pop", "bell"},
    {"Glass", "complete"},
    {"Ping", "dialog-information"},
    {"Purr", "message-new-instant"},
    {"Bottle", "window-attention"},
    {"Funk", "dialog-warning"},
    {"Hero", "service-login"},
    {"Morse", "phone-outgoing-busy"},
    {"Submarine", "power-plug"},
};

} // namespace

namespace SystemSound {

bool gSilenced = false;

void setSilenced(bool silenced)
{
    gSilenced = silenced;
}

bool isSilenced()
{
    return gSilenced;
}

void beep()
{
    if (gSilenced)
        return;
    if (gReplacement)
        gReplacement();
    else
        QApplication::beep();
}

void setBeepReplacement(std::function<void()> replacement)
{
    gReplacement = std::move(replacement);
}

std::optional<QString> fileOf(const QString& name)
{
    for (const auto& [sound, event] : kSounds) {
        if (name != QLatin1String(sound))
            continue;
        const QString file = kThemeFolder + QLatin1String(event) + QStringLiteral(".oga");
        if (!QFileInfo(file).isFile())
            return std::nullopt;
        return file;
    }
    return std::nullopt;
}

} // namespace SystemSound
