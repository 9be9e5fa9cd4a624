#pragma once

#include "recording/RecordTarget.h"

#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>

// The panel shown before a recording starts, with its toggles and microphone picker.
class RecordHUD : public QObject {
    Q_OBJECT
public:
    RecordHUD() = default;

    std::function<void(std::optional<QRectF> frame)> onFrame;
    std::function<void(RecordTarget target, bool toEditor)> onStart;
    std::function<void()> onReselect;
    std::function<void()> onCancel;
    std::function<void()> onSettings;
};
