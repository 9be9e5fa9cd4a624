#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

// The window of the key overlay: a borderless, click-through, always-on-top window at the
// bottom of the recorded area holding one dark rounded pill with white text. The pill is as
// wide as its text plus 22 points on each side, centred, the window's height; a text too wide
// for the window loses its beginning to an ellipsis, so the newest keys stay readable. It
// shows at once and fades over 0.25 s when told. Main thread only.
class KeyOverlayPill : public QWidget {
    Q_OBJECT
public:
    KeyOverlayPill();

    // The window for a recorded rectangle `recorded` (Qt global coordinates): at most 720 × 64,
    // centred at its bottom, 24 points above the lower edge (less in areas lower than 88).
    // Where it would overlap a rectangle of `keepClear` (the control bar), it goes up to sit 8
    // points above it, though never above the recorded rectangle's top.
    static QRect frameFor(const QRect& recorded, const QList<QRect>& keepClear = {});
    // The pill's rectangle inside a window of `size` for a text `textWidth` wide.
    static QRect pillRect(QSize size, int textWidth);

    // Shows `text` at full opacity.
    void showText(const QString& text);
    void fadeOut();

    QString text() const { return shown; }
    // The text as drawn, cut at its beginning to fit.
    QString drawnText() const;
    // The pill's opacity, 0 to 1.
    double opacity() const { return alpha; }
    QRect pill() const;
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textWidth() const;

    QString shown;
    double alpha = 0;
    QVariantAnimation fade;
};
