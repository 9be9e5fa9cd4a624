#pragma once

#include <QObject>

#include <functional>

// The floating control bar while recording.
class RecordControls : public QObject {
    Q_OBJECT
public:
    RecordControls() = default;

    std::function<void()> onPause;
    std::function<void()> onStop;
    std::function<void()> onRestart;
    std::function<void()> onDiscard;
};
