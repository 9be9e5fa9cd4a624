#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The one video-editor controller; its window is built on first use.
class VideoEditor : public QObject {
    Q_OBJECT
public:
    VideoEditor() = default;

    // Appends a recording to the open project, or opens it as a new project.
    virtual void add(const QString& file) { (void)file; }
    // Replaces the whole project with this file and shows the window.
    virtual void open(const QString& file) { (void)file; }

    std::function<void()> recordMore;
    std::function<void(std::function<void()> retry)> signIn;
};
