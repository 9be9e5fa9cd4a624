#pragma once

#include <QWidget>

// A pill-shaped bar that fills with coral from the left; its size is set by its owner. The
// track is the hover grey; both ends of the track and of the fill are half circles.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    // The filled fraction of the width; any value is kept, and shown clamped to 0…1.
    double progress() const { return m_progress; }
    void setProgress(double progress);

    // Where the fill is drawn: from the left edge, full height, progress × width wide.
    QRectF fillRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress = 0;
};
