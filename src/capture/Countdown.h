#pragma once

#include <QObject>

// The round countdown before a timed screenshot or a recording.
class Countdown : public QObject {
    Q_OBJECT
public:
    Countdown() = default;
};
