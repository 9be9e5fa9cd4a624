#pragma once

#include <QObject>

// The frame around the recorded area, with the dimming outside it.
class RecordFrame : public QObject {
    Q_OBJECT
public:
    RecordFrame() = default;
};
