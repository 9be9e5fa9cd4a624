#pragma once

// What the tests of the shared controls have in common: a pinned font and palette, and
// enter, leave and hit-tested clicks for widgets that the real pointer cannot reach.
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPalette>
#include <QWidget>
#include <QtTest/QTest>

#include <cstdlib>

namespace ControlTestKit {

inline QPalette paletteOf(QColor window, QColor text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

inline const QPalette& lightPalette()
{
    static const QPalette palette = paletteOf(QColor(0xef, 0xef, 0xef), Qt::black);
    return palette;
}

inline const QPalette& darkPalette()
{
    static const QPalette palette = paletteOf(QColor(0x2a, 0x2a, 0x2e), QColor(0xee, 0xee, 0xee));
    return palette;
}

// Sizes are measured in DejaVu Sans and colours in a known light palette while one lives.
class PinnedLook {
public:
    PinnedLook()
        : savedFont(QApplication::font())
        , savedPalette(QApplication::palette())
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        QApplication::setPalette(lightPalette());
    }
    ~PinnedLook()
    {
        QApplication::setFont(savedFont);
        QApplication::setPalette(savedPalette);
    }

private:
    QFont savedFont;
    QPalette savedPalette;
};

inline bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// A colour as it shows once drawn with `opacity` onto a clear background (premultiplied
// and back, as the widget's own picture holds it).
inline QColor atOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

// `top` drawn over `bottom` (source over, straight alpha).
inline QColor over(QColor top, QColor bottom)
{
    const double a = top.alphaF() + bottom.alphaF() * (1 - top.alphaF());
    if (a <= 0)
        return Qt::transparent;
    const auto mix
        = [&](double t, double b) { return (t * top.alphaF() + b * bottom.alphaF() * (1 - top.alphaF())) / a; };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), bottom.redF())),
        static_cast<float>(mix(top.greenF(), bottom.greenF())), static_cast<float>(mix(top.blueF(), bottom.blueF())),
        static_cast<float>(a));
}

// The widget's own drawing on a clear background.
inline QImage picture(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

inline void sendEnter(QWidget& widget)
{
    const QPointF centre = QRectF(widget.rect()).center();
    QEnterEvent event(centre, centre, widget.mapToGlobal(centre));
    QApplication::sendEvent(&widget, &event);
}

inline void sendLeave(QWidget& widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

// A top-level window that the real pointer passes through (other tests move it across the
// screen), so only the events a test makes reach it; they are hit-tested as real ones are.
inline void showUnreachable(QWidget& window)
{
    window.setWindowFlag(Qt::WindowTransparentForInput);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
}

// A click at `pos` of `widget`, delivered to its window as the windowing system would, so
// that the window decides which widget is hit.
inline void clickThroughWindow(QWidget& widget, QPoint pos)
{
    QWindow* window = widget.window()->windowHandle();
    const QPoint at = widget.mapTo(widget.window(), pos);
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
}

} // namespace ControlTestKit
