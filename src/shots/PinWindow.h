#pragma once

#include "shots/PinView.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>

class HudIcon;

// One floating pin: a frameless window above ordinary windows on every desktop that never
// takes focus, holding the picture and its unpin button. The window manager keeps it (so it
// can move it on a drag); since the window manager's frame behind it is opaque, round corners
// are cut with a window shape, and the shadow is the compositing manager's. With a compositor
// the window still has an alpha channel: compositors draw such windows in their own pass,
// which keeps the pin above ordinary windows also where they stack opaque ones wrongly.
class PinWindow : public QWidget {
    Q_OBJECT
public:
    struct Style {
        bool rounded = true;
        bool shadowed = true;
        bool bordered = false;
    };

    // `content` is where the picture goes, in global logical coordinates.
    PinWindow(const QImage& image, const QRect& content, Style style);

    // Run when the unpin button is clicked.
    std::function<void()> onUnpin;

    // The picture's rectangle in global coordinates.
    QRect contentGeometry() const { return geometry(); }
    PinView* view() const { return m_view; }
    HudIcon* unpinButton() const { return m_unpin; }
    bool isShadowed() const { return m_shadowed; }

    // Space between the unpin button and the picture's top and right edges.
    static constexpr int buttonInset = 6;

protected:
    void showEvent(QShowEvent* event) override;

private:
    PinView* m_view;
    HudIcon* m_unpin;
    bool m_shadowed;
};
