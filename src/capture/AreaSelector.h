#pragma once

#include <QObject>

// The one area-selection overlay over every screen.
class AreaSelector : public QObject {
    Q_OBJECT
public:
    AreaSelector() = default;
};
