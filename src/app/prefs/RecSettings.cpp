#include "app/prefs/RecSettings.h"

#include "app/prefs/PrefDefaults.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/Prefs.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <qcorofuture.h>

#include <chrono>
#include <memory>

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
    // Not qCoro(signal): it takes the signal through a queued call, and a second change told
    // before that call is delivered (the list of microphones, then the default) reaches the wait
    // after it ended. Connections of this frame's own object end with the wait.
    auto answer = std::make_shared<QPromise<void>>();
    const QFuture<void> known = answer->future();
    answer->start();
    const auto finish = [answer] {
        if (!answer->future().isFinished())
            answer->finish();
    };
    QObject waiting;
    QObject::connect(&AudioInputs::inputsWatch(), &AudioInputs::InputsWatch::changed, &waiting, [finish] {
        if (AudioInputs::isDefaultKnown())
            finish();
    });
    QTimer::singleShot(answerWithin, &waiting, finish);
    co_await known;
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
