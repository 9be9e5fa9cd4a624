#include "app/prefs/RecSettings.h"

#include "app/prefs/PrefDefaults.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/Prefs.h"
#include "platform/Folders.h"

#include <QDir>

#include <qcorosignal.h>

#include <chrono>

namespace RecSettings {

void registerDefaults()
{
    PrefStore::shared().registerDefaults(PrefDefaults::recording());
    Prefs::registerDefaults();
}

QString folder()
{
    const QString custom = PrefStore::shared().string(PrefKey::recFolder);
    if (!custom.isEmpty() && QDir::isAbsolutePath(custom))
        return custom;
    return fallbackFolder();
}

QString fallbackFolder()
{
    return Folders::movies() + QLatin1String("/Quobix");
}

QList<AudioInput> microphones()
{
    return AudioInputs::all();
}

std::optional<AudioInput> micDevice()
{
    const QString stored = PrefStore::shared().string(PrefKey::recMicDevice);
    if (!stored.isEmpty()) {
        for (const AudioInput& input : microphones()) {
            if (input.id == stored)
                return input;
        }
    }
    return AudioInputs::systemDefault();
}

QCoro::Task<> defaultInputKnown()
{
    // The server answers in a few milliseconds; one that does not answer in this long counts as
    // absent.
    constexpr auto answerWithin = std::chrono::milliseconds(1500);
    AudioInputs::systemDefault();
    if (AudioInputs::isDefaultKnown())
        co_return;
    co_await qCoro(&AudioInputs::defaultWatch(), &AudioInputs::DefaultWatch::changed, answerWithin);
}

double maxSideFor(long long quality)
{
    switch (quality) {
    case 720:
        return 1280;
    case 1080:
        return 1920;
    case 1440:
        return 2560;
    case 2160:
        return 3840;
    default:
        return 4096;
    }
}

double maxSide()
{
    return maxSideFor(PrefStore::shared().intValue(PrefKey::recQuality));
}

} // namespace RecSettings
