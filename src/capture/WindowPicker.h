#pragma once

#include <QObject>

// The window-picking overlay.
class WindowPicker : public QObject {
    Q_OBJECT
public:
    WindowPicker() = default;
};
