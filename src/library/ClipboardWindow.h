#pragma once

#include <QObject>

#include <functional>

// The clipboard-history panel.
class ClipboardWindow : public QObject {
    Q_OBJECT
public:
    ClipboardWindow() = default;

    // Opens the panel, or only brings it forward.
    virtual void show() {}
    virtual void close() {}
    // The panel exists and is on screen.
    virtual bool isOpen() const { return false; }

    std::function<void()> onSettings;
};
