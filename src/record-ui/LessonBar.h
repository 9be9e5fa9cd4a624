#pragma once

#include <QObject>

#include <functional>

// The bar of a lesson being recorded in parts.
class LessonBar : public QObject {
    Q_OBJECT
public:
    LessonBar() = default;

    std::function<void()> onRetake;
    std::function<void()> onAssemble;
    std::function<void()> onEnd;
};
