#pragma once

#include <QObject>

// The on-screen overlay of pressed keys during a recording; it has no window until shown.
class KeyOverlay : public QObject {
    Q_OBJECT
public:
    KeyOverlay() = default;
};
