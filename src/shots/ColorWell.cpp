/*
 * Draws a small colour button and runs the non-modal chooser behind it. A click leads to
 * openChooser(), whose signals come back through choose(), the one place where the shown colour
 * changes after construction and onChange is told. Cancelling takes the same path with the colour
 * remembered at opening, and besideWindow() works out where the chooser stands.
 */
#include "shots/ColorWell.h"

#include "app/look/LabelColor.h"

#include <QColorDialog>
#include <QPainter>
#include <QScreen>

#include <algorithm>

ColorWell::ColorWell(const QColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , current(color)
{
    setFixedSize(34, 24);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &ColorWell::openChooser);
}

void ColorWell::choose(const QColor& color)
{
    // Accepting the chooser sends colorSelected with the colour already tried; the equality test
    // keeps onChange from being told of it twice.
    if (!color.isValid() || color == current)
        return;
    current = color;
    update();
    if (onChange)
        onChange(current);
}

void ColorWell::openChooser()
{
    if (dialog) {
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    // Beside the window, not over it, and without holding the window: the marks stay in
    // sight, and every colour tried shows on them at once.
    auto* chooser = new QColorDialog(current, window());
    // Closing deletes the chooser, which clears the QPointer `dialog`, so the next click builds a
    // new one instead of raising the old.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setOption(QColorDialog::DontUseNativeDialog);
    chooser->setWindowTitle(QStringLiteral("Цвет"));
    chooser->setModal(false);
    const QColor before = current;
    connect(chooser, &QColorDialog::currentColorChanged, this, &ColorWell::choose);
    connect(chooser, &QColorDialog::colorSelected, this, &ColorWell::choose);
    connect(chooser, &QDialog::rejected, this, [this, before] {
        choose(before);
        if (onCancel)
            onCancel();
    });
    if (onOpen)
        onOpen();
    dialog = chooser;
    chooser->adjustSize();
    chooser->move(besideWindow(chooser->frameGeometry().size()));
    chooser->show();
    chooser->raise();
    chooser->activateWindow();
}

QPoint ColorWell::besideWindow(QSize size) const
{
    const QWidget* owner = window();
    const QRect frame = owner->frameGeometry();
    const QScreen* screen = owner->screen();
    const QRect room = screen ? screen->availableGeometry() : frame.adjusted(-size.width(), 0, size.width(), 0);
    constexpr int gap = 8;
    // std::clamp needs an upper bound that is not below the lower one; std::max sees to that when
    // the chooser is taller than the room, and the top is then room.top().
    const int top = std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
    // QRect::right() is the last column inside: with frame.right() at 999 the chooser starts at
    // 1008, leaving columns 1000 to 1007 free.
    if (frame.right() + gap + size.width() <= room.right() + 1)
        return {frame.right() + 1 + gap, top};
    if (frame.left() - gap - size.width() >= room.left())
        return {frame.left() - gap - size.width(), top};
    // No room on either side: the screen's edge the window leaves most of.
    const bool rightHasMore = room.right() - frame.right() >= frame.left() - room.left();
    return {rightHasMore ? room.right() + 1 - size.width() : room.left(), top};
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the one-pixel outline runs through pixel centres and stays sharp.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(LabelColor::tertiary(palette()), 1));
    painter.setBrush(isDown() ? palette().color(QPalette::Mid) : palette().color(QPalette::Button));
    painter.drawRoundedRect(outer, 5, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(current);
    painter.drawRoundedRect(outer.adjusted(4, 4, -4, -4), 3, 3);
}
