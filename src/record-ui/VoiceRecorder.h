#pragma once

#include <QObject>

// Voice notes. Until they arrive in this build nothing records.
class VoiceRecorder : public QObject {
    Q_OBJECT
public:
    VoiceRecorder() = default;

    // A voice note is being captured (recording or paused).
    virtual bool hasCapture() const { return false; }
    // A start or a stop is under way.
    virtual bool busy() const { return false; }
    virtual void togglePause() {}
};
