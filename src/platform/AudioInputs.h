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

// The sound inputs that are microphones: the monitors of outputs carry the computer's own sound
// and are left out (a source that re-maps a monitor is a microphone). Main thread only.
//
// The list and the default are kept by one watch of the sound server on a thread of its own and
// brought up to date by the server's own change events, so no call here waits for the server.
// The first call starts that watch (a few milliseconds pass before it answers); a call while the
// server is away makes it try to reach the server again.
namespace AudioInputs {

// The microphones in the server's order: empty while the server is away. Until the watch's
// first answer is in, the list Qt Multimedia read at start-up.
QList<AudioInput> all();

// The sound server's default input (the one the user sets in the sound settings) when it is a
// microphone; none when it is an output's monitor, when there is no input, when the server is
// away, and until its first answer is in.
std::optional<AudioInput> systemDefault();
// Whether systemDefault() holds an answer: the server's, or that no server could be reached.
bool isDefaultKnown();

// Tells, on the main thread, that all() or systemDefault() has changed or become known.
class InputsWatch : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};
InputsWatch& inputsWatch();

} // namespace AudioInputs
