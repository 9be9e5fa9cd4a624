#pragma once

#include <QList>
#include <QObject>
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

// The sound server's default input (the one the user sets in the sound settings) when it is a
// microphone; none when it is an output's monitor, when there is no input, when the server is
// away, and until its first answer is in. The answer is kept and brought up to date by the
// server's own change events on a thread of its own, so this never waits for the server. The
// first call starts that watch (a few milliseconds pass before it answers); a call while the
// server is away makes it try to reach the server again.
std::optional<AudioInput> systemDefault();
// Whether systemDefault() holds an answer: the server's, or that no server could be reached.
bool isDefaultKnown();

// Tells, on the main thread, that systemDefault() has changed or become known.
class DefaultWatch : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};
DefaultWatch& defaultWatch();

} // namespace AudioInputs
