#pragma once

#include "platform/AudioInputs.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <optional>

// The recording defaults and the settings derived from them, read at the moment of use.
namespace RecSettings {

// Registers the ten recording defaults, then the rest (Prefs::registerDefaults()).
void registerDefaults();

// "rec.folder" when it holds an absolute path, else Movies/Quobix. A relative or "~" path
// counts as unset: it would resolve against whatever the working directory is. Not created.
QString folder();
// Movies/Quobix: where a recording goes when folder() cannot be made. Not created.
QString fallbackFolder();

// Every microphone the system offers, in its order (monitors of outputs are not microphones).
QList<AudioInput> microphones();

// The stored "rec.micDevice" while it is connected, else the system's default input (none when
// that is no microphone, or not known yet: see defaultInputKnown()).
std::optional<AudioInput> micDevice();
// Returns once the system's default input is known: at once, but for the first ask and one after
// the sound server went away, which wait for the server's answer (1.5 s at most) without
// blocking the thread.
QCoro::Task<> defaultInputKnown();

// Longest side of a recorded frame for "rec.quality".
double maxSide();
double maxSideFor(long long quality);

} // namespace RecSettings
