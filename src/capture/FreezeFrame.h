#pragma once

#include <QObject>

// Still pictures of every screen, shown while an area is selected.
class FreezeFrame : public QObject {
    Q_OBJECT
public:
    FreezeFrame() = default;
};
