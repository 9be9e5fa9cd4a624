#pragma once

#include "capture/Shot.h"

#include <QObject>
#include <QString>

#include <functional>

// The capture-history panel over past screenshots and recordings.
class HistoryWindow : public QObject {
    Q_OBJECT
public:
    HistoryWindow() = default;

    virtual void show() {}
    virtual void close() {}
    virtual bool isOpen() const { return false; }

    std::function<void(Shot)> onOpenShot;
    std::function<void(QString file, double seconds)> onOpenVideo;
    std::function<void(Shot)> onAnnotate;
    std::function<void(QString file)> onEditVideo;
};
