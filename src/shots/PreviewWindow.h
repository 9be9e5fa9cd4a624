#pragma once

#include "capture/Shot.h"

#include <QObject>

#include <functional>

// The mark-up window.
class PreviewWindow : public QObject {
    Q_OBJECT
public:
    PreviewWindow() = default;

    virtual void show(const Shot& shot) { (void)shot; }

    std::function<void(std::function<void()> retry)> signIn;
};
