#pragma once

#include "capture/Shot.h"

#include <QObject>
#include <QString>

#include <functional>

// The stack of floating quick-access cards for finished shots and recordings.
class QuickAccess : public QObject {
    Q_OBJECT
public:
    QuickAccess() = default;

    virtual void show(const Shot& shot) { (void)shot; }
    virtual void show(const QString& video, double duration)
    {
        (void)video;
        (void)duration;
    }

    std::function<void(Shot)> onAnnotate;
    std::function<void(Shot)> onPin;
    std::function<void(Shot, std::function<void()> done)> onUpload;
    std::function<void(QString file)> onEditVideo;
    std::function<void(std::function<void()> retry)> signIn;
};
