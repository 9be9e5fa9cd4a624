#pragma once

#include <QImage>
#include <QWidget>

// A borderless window outside the window manager's control that shows one screen's picture
// pixel for pixel over that screen. It never takes the focus and lets clicks through.
class FrozenScreenWindow : public QWidget {
    Q_OBJECT
public:
    // `screenRect`: the screen in Qt's global coordinates; `image`: its pixels at `scale`.
    FrozenScreenWindow(const QRect& screenRect, QImage image, double scale);

    const QImage& image() const { return picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture;
};
