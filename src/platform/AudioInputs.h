#pragma once

#include <QList>
#include <QString>

#include <optional>

// A microphone as the sound server names it.
struct AudioInput {
    QString id;   // stable identifier, stored in "rec.micDevice"
    QString name; // for people
    bool operator==(const AudioInput&) const = default;
};

// The sound inputs that are microphones: the monitors of outputs (PulseAudio ".monitor"
// sources) are left out, since they carry the computer's own sound. Main thread only.
namespace AudioInputs {

QList<AudioInput> all();
// The sound server's default input (asked anew each time, so a change in the sound settings
// counts at once) when it is a microphone; none otherwise, and when the server does not answer.
std::optional<AudioInput> systemDefault();

} // namespace AudioInputs
