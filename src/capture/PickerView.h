#pragma once

#include "capture/WindowPicker.h"
#include "platform/Screens.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

// The window picker's overlay on one screen: the screen dimmed, the hovered window cut out
// of the dimming with a coral outline and its label, and the hint pill near the bottom.
// Every overlay holds the same list of items; the hover follows the pointer by mouse moves
// and by polling it 60 times a second.
class PickerView : public QWidget {
    Q_OBJECT
public:
    // `backdrop` is the screen's picture, drawn under the dimming where no compositing
    // manager blends the overlay with the screen; null otherwise.
    PickerView(const ScreenInfo& screen, QList<WindowPicker::Item> items, QImage backdrop);
    ~PickerView() override;

    // A click on a window.
    std::function<void(const ShareableWindow&)> onPick;
    // A click away from every window.
    std::function<void()> onCancel;

    // Updates the hovered item for the pointer at `global` (Qt global coordinates) and
    // repaints what changed. Leaving every window remembers the last one as recent().
    void highlight(QPoint global);
    void startTracking();
    void stopTracking();

    const WindowPicker::Item* hovered() const;
    const WindowPicker::Item* recent() const;
    // What Return or Space picks: the hovered window, else the one last left.
    const WindowPicker::Item* choice() const;
    QPoint origin() const { return m_origin; }

    static QString hint();
    static QFont labelFont();
    static QFont hintFont();
    // `text` shortened with "…" until it fits max(windowWidth, 120) − 20, two characters at
    // a time; fewer than 5 characters are never shortened.
    static QString fitLabel(const QString& text, const QFont& font, double windowWidth);
    // Where a label of `textSize` goes over `window` (both in view coordinates, y down):
    // centred 8 above the window, or 8 inside its top when that would leave `bounds`; kept
    // 8 from the left and right of `bounds`.
    static QRectF labelPill(QSizeF textSize, const QRectF& window, const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int itemAt(QPointF global) const;
    QRectF viewRect(int index) const;
    QRectF labelArea(int index) const;
    void repaintItem(int index);
    void drawHint(QPainter& painter, const QRect& dirty);
    void drawLabel(QPainter& painter, const QString& text, const QRectF& window);

    QPoint m_origin;
    QList<WindowPicker::Item> m_items;
    QImage m_backdrop;
    int m_hovered = -1;
    int m_recent = -1;
    QTimer m_tracker;
};
