#include "platform/AudioInputs.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace {

bool isMonitor(const QAudioDevice& device)
{
    return device.id().endsWith(".monitor");
}

AudioInput toInput(const QAudioDevice& device)
{
    return {QString::fromUtf8(device.id()), device.description()};
}

} // namespace

namespace AudioInputs {

QList<AudioInput> all()
{
    QList<AudioInput> inputs;
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        if (!device.isNull() && !isMonitor(device))
            inputs << toInput(device);
    }
    return inputs;
}

DefaultWatch& defaultWatch()
{
    static DefaultWatch watch;
    return watch;
}

} // namespace AudioInputs
