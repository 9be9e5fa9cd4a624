#include "shots/ShotSteps.h"

#include "app/controls/Toast.h"
#include "capture/History.h"
#include "platform/SystemSound.h"

ShotSteps ShotSteps::standard()
{
    ShotSteps steps;
    steps.store = [](const Shot& shot) { History::store(shot); };
    steps.chime = [](const QString& name) { SystemSound::play(name); };
    steps.copy = [](const Shot& shot) { return shot.copyToPasteboard(); };
    steps.save = [](const Shot& shot) { return shot.saveToExport(); };
    steps.toast = [](const QString& text) { Toast::show(text); };
    return steps;
}
