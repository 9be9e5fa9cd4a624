#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

#include <functional>

class QColorDialog;

// A colour sample that opens the colour chooser when clicked. The chooser stands beside the
// sample's window and leaves it usable; every colour picked in it becomes the sample's at once
// and is told to `onChange`; cancelling it goes back to the colour it opened with. Main thread
// only.
class ColorWell : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorWell(const QColor& color, QWidget* parent = nullptr);

    QColor color() const { return current; }
    // Shows `color`; tells `onChange` when it differs from the colour shown before.
    void choose(const QColor& color);

    std::function<void(const QColor&)> onChange;
    // Told when the chooser opens, and when it is cancelled (after the colour it opened with is
    // back), so the owner can put back what the colours tried meanwhile changed.
    std::function<void()> onOpen;
    std::function<void()> onCancel;

    // The chooser while it is open.
    QColorDialog* chooser() const { return dialog; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openChooser();
    // Where a chooser of `size` stands: right of the window, else left of it, on its screen.
    QPoint besideWindow(QSize size) const;

    QColor current;
    QPointer<QColorDialog> dialog;
};
