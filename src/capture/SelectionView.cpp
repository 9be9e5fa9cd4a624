/*
 * Turns mouse and keyboard input on one screen into a selection rectangle, and paints the dimming,
 * the selection, its size and the loupe. Positions arrive in the widget's y-down space, are
 * flipped to y-up for the model, and are flipped back for painting. Handlers change the model,
 * then mark the old and new areas for repainting; paintEvent reads the resulting state. A drag
 * ends through the mouse button, Return or Enter, and its result goes to onFinish. After
 * shutdown() the mouse handlers do nothing.
 */
#include "capture/SelectionView.h"

#include "app/controls/HintPill.h"
#include "app/look/Brand.h"
#include "app/look/PixelFont.h"
#include "capture/SelectionGeometry.h"
#include "platform/KeyMap.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

using namespace SelectionGeometry;

// These are compared with the result of KeyMap::fromXKeycode, so they use its numbering, not Qt's
// key values.
constexpr std::uint32_t kReturn = 36;
constexpr std::uint32_t kEnter = 76;
constexpr std::uint32_t kSpace = 49;
constexpr std::uint32_t kLeft = 123;
constexpr std::uint32_t kRight = 124;
constexpr std::uint32_t kDown = 125;
constexpr std::uint32_t kUp = 126;

const QColor kDim(0, 0, 0, qRound(0.32 * 255));
// Alpha comes to 3 of 255, against 82 for the dimming.
const QColor kClear(0, 0, 0, qRound(0.01 * 255));

// One line of the crosshair: white at 75 % over the dimming.
class CrossLine : public QWidget {
public:
    explicit CrossLine(QWidget* parent)
        : QWidget(parent)
    {
        // The lines lie right at the pointer; without this they would take the mouse events meant
        // for the view.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor(255, 255, 255, qRound(0.75 * 255)));
    }
};

// The key's position code, whatever the layout types there.
std::optional<std::uint32_t> keyCode(const QKeyEvent* event)
{
    return KeyMap::fromXKeycode(event->nativeScanCode());
}

} // namespace

SelectionView::SelectionView(QSize screenSize, bool showsCross, bool composited, QImage backdrop)
    : model(QSizeF(screenSize))
    , showsCross(showsCross)
    , composited(composited)
    , backdrop(std::move(backdrop))
{
    resize(screenSize);
    // Move events are needed with no button down too, for the crosshair and the loupe before a
    // drag.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    // WA_OpaquePaintEvent promises that paintEvent fills every pixel itself. The branch without
    // compositing keeps that promise by filling with black first.
    if (composited)
        setAttribute(Qt::WA_TranslucentBackground);
    else
        setAttribute(Qt::WA_OpaquePaintEvent);
}

SelectionView::~SelectionView() = default;

QPointF SelectionView::toView(QPointF local) const
{
    return flipped(local, height());
}

QPointF SelectionView::toLocal(QPointF view) const
{
    return flipped(view, height());
}

// Schedules a repaint of a rectangle given in view coordinates, grown on all sides by `grow` and
// rounded outwards to whole widget pixels. An empty rectangle marks nothing, even with a margin.
void SelectionView::markView(const QRectF& viewRect, double grow)
{
    if (viewRect.isEmpty())
        return;
    update(flipped(viewRect.adjusted(-grow, -grow, grow, grow), height()).toAlignedRect());
}

// Only stores the point; moveLoupe is the one that also marks the old and new loupe for
// repainting.
void SelectionView::setLoupePoint(std::optional<QPointF> point)
{
    m_loupePoint = point;
}

// The two lines are child widgets, made on first use and owned by the view, so moving them needs
// no repaint request here. They are raised on each move, and the hint is raised after them to stay
// on top.
void SelectionView::moveCross(QPointF point)
{
    if (!showsCross || finished)
        return;
    cross = point;
    for (auto& line : crossLines) {
        if (!line)
            line = new CrossLine(this);
    }
    const QPointF local = toLocal(point);
    crossLines[0]->setGeometry(0, int(std::floor(local.y())), width(), 1);
    crossLines[1]->setGeometry(int(std::floor(local.x())), 0, 1, height());
    for (auto& line : crossLines) {
        line->show();
        line->raise();
    }
    if (hintView)
        hintView->raise();
}

void SelectionView::hideCross()
{
    for (auto& line : crossLines) {
        if (line)
            line->hide();
    }
}

void SelectionView::showHint(const std::optional<QString>& text, std::optional<QPointF> referenceCenter)
{
    delete hintView;
    // Cleared before the checks, so that the early returns leave no pointer to the deleted pill.
    hintView = nullptr;
    if (!text || !referenceCenter || finished)
        return;
    const QRectF mine(m_origin, QSizeF(size()));
    // The reference screen's centre must lie on this view's screen.
    const QPointF center = *referenceCenter;
    if (!(center.x() >= mine.left() && center.x() <= mine.right() && center.y() >= mine.top()
            && center.y() <= mine.bottom()))
        return;
    auto* pill = new HintPill(*text, this);
    const double x = std::round(width() / 2.0 - pill->width() / 2.0);
    // 48 pt above this screen's bottom edge.
    const double bottom = 48;
    pill->move(int(x), int(height() - bottom - pill->height()));
    pill->show();
    pill->raise();
    hintView = pill;
}

void SelectionView::shutdown()
{
    // Set first: from here on moveCross and showHint do not bring back what is removed below.
    finished = true;
    delete hintView;
    hintView = nullptr;
    hideCross();
    setMouseTracking(false);
}

void SelectionView::readFlags(bool shift, bool alt)
{
    const QRectF before = model.selection();
    model.setModifiers(shift, alt);
    // The selection is marked both before and after the change, since either can be the larger.
    // The margin of 60 leaves room for the size label, which is drawn outside the rectangle.
    markView(before, 60);
    markView(model.selection(), 60);
}

// Finds the picture under the loupe point by adding the view's origin to it. Left and lower edges
// count as inside and the opposite ones do not, so pictures side by side never both match. The
// result points into m_shots and must not outlive a change to that list.
const LoupeShot* SelectionView::loupeShot() const
{
    if (!m_loupePoint)
        return nullptr;
    const QPointF p = *m_loupePoint + m_origin;
    for (const LoupeShot& shot : m_shots) {
        const QRectF& f = shot.frame;
        if (p.x() >= f.left() && p.x() < f.right() && p.y() >= f.top() && p.y() < f.bottom())
            return &shot;
    }
    return nullptr;
}

std::optional<QRectF> SelectionView::loupeBox() const
{
    const LoupeShot* shot = loupeShot();
    if (!shot)
        return std::nullopt;
    return SelectionGeometry::loupeBox(*m_loupePoint, m_origin, shot->frame);
}

void SelectionView::moveLoupe(std::optional<QPointF> point)
{
    if (m_shots.isEmpty())
        return;
    // loupeBox() works from m_loupePoint, so the old box has to be marked before the point is
    // replaced. A null point then yields no new box, which erases the loupe. The margin of 3
    // covers the ring's outer half.
    if (const auto box = loupeBox())
        markView(*box, 3);
    m_loupePoint = point;
    if (const auto box = loupeBox())
        markView(*box, 3);
}

// The crosshair and loupe get the point that the model held inside the bounds, so during a drag
// they stop at the screen's edge together with the selection.
void SelectionView::pointerTo(QPointF point)
{
    const QRectF before = model.selection();
    const QPointF held = model.follow(point);
    moveCross(held);
    moveLoupe(held);
    markView(before, 60);
    markView(model.selection(), 60);
}

// Moves the real pointer by 1 point, or 10 with Shift, with positive dy going up. The new position
// is also applied at once through pointerTo, without waiting for a mouse event. The system pointer
// gets a whole-number position, while the model gets the unrounded one.
void SelectionView::nudge(double dx, double dy, bool shift)
{
    if (!window() || !windowHandle())
        return;
    const double step = shift ? 10 : 1;
    const QPointF here = toView(QPointF(mapFromGlobal(QCursor::pos())));
    const QPointF next = here + QPointF(dx * step, dy * step);
    QCursor::setPos(mapToGlobal(toLocal(next).toPoint()));
    pointerTo(next);
}

// Without a drag under way nothing happens. A drag that was too small still reaches onFinish, as
// an empty rectangle, so the callback has to tell the two results apart. The callback is copied
// first, and no member is touched after the call.
void SelectionView::endDrag()
{
    const std::optional<QRectF> result = model.release();
    if (!result)
        return;
    update();
    if (onFinish) {
        // The callback may tear this view down.
        const auto finish = onFinish;
        finish(*result);
    }
}

void SelectionView::mousePressEvent(QMouseEvent* event)
{
    if (finished || event->button() != Qt::LeftButton)
        return;
    activateWindow();
    model.press(toView(event->position()));
    // Modifiers already held at the press count from the start, with no key event needed.
    readFlags(event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::AltModifier);
    update();
}

void SelectionView::mouseMoveEvent(QMouseEvent* event)
{
    if (finished)
        return;
    if (model.isDragging()) {
        pointerTo(toView(event->position()));
        return;
    }
    // Outside a drag the model is left alone and the point is not clamped; only the crosshair and
    // loupe follow.
    setCursor(Qt::CrossCursor);
    const QPointF point = toView(event->position());
    moveCross(point);
    moveLoupe(point);
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (finished || event->button() != Qt::LeftButton || !model.isDragging())
        return;
    endDrag();
}

void SelectionView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Alt || event->key() == Qt::Key_Meta) {
        const Qt::KeyboardModifiers held = event->modifiers();
        // The key being pressed counts as held whatever modifiers() says about it. Meta acts as
        // Alt.
        readFlags(event->key() == Qt::Key_Shift || (held & Qt::ShiftModifier),
            event->key() == Qt::Key_Alt || event->key() == Qt::Key_Meta || (held & Qt::AltModifier));
        return;
    }
    const std::optional<std::uint32_t> code = keyCode(event);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // A key without a position code becomes 0xffff, which matches no case and goes to the base
    // class.
    switch (code.value_or(0xffff)) {
    case kReturn:
    case kEnter:
        if (model.isDragging())
            endDrag();
        return;
    case kSpace:
        // This may come before the press; release() clears it when a drag ends.
        model.setMoving(true);
        return;
    case kLeft:
        nudge(-1, 0, shift);
        return;
    case kRight:
        nudge(1, 0, shift);
        return;
    case kDown:
        nudge(0, -1, shift);
        return;
    case kUp:
        nudge(0, 1, shift);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SelectionView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Alt || event->key() == Qt::Key_Meta) {
        const Qt::KeyboardModifiers held = event->modifiers();
        // The mirror of the press: the key being released counts as up even if modifiers() still
        // includes it.
        readFlags(event->key() != Qt::Key_Shift && (held & Qt::ShiftModifier),
            event->key() != Qt::Key_Alt && event->key() != Qt::Key_Meta && (held & Qt::AltModifier));
        return;
    }
    // A held key can repeat as release and press pairs. Ignoring the repeats keeps the rectangle
    // moving until Space is really let go.
    if (!event->isAutoRepeat() && keyCode(event) == kSpace) {
        model.setMoving(false);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void SelectionView::enterEvent(QEnterEvent*)
{
    if (finished)
        return;
    // Keys go to the active window, so the view under the pointer claims them.
    activateWindow();
    setCursor(Qt::CrossCursor);
}

void SelectionView::leaveEvent(QEvent*)
{
    // A drag keeps receiving mouse moves outside the widget, so its crosshair and loupe stay.
    if (finished || model.isDragging())
        return;
    if (showsCross)
        hideCross();
    moveLoupe(std::nullopt);
}

void SelectionView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    if (composited) {
        // Source mode replaces pixels, alpha included. That lets kClear below take the dimming
        // away; blended over, it would only darken further.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(dirty, kDim);
    } else {
        // No translucency: the screen's picture stands in for the screen.
        painter.fillRect(dirty, Qt::black);
        if (!backdrop.isNull())
            painter.drawImage(QRectF(rect()), backdrop);
        painter.fillRect(dirty, kDim);
    }

    const QRectF selection = model.selection();
    if (!selection.isEmpty()) {
        const QRectF local = flipped(selection, height());
        if (composited) {
            painter.fillRect(local, kClear);
        } else if (!backdrop.isNull()) {
            painter.save();
            painter.setClipRect(local);
            // The whole picture is drawn again with the same target, clipped to the selection, so
            // the undimmed part lines up exactly with the rest.
            painter.drawImage(QRectF(rect()), backdrop);
            painter.restore();
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Brand::coral(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Shifted outwards by half a point, the 1.5 wide line reaches 1.25 outside the selection
        // and only 0.25 into it.
        painter.drawRect(local.adjusted(-0.5, -0.5, 0.5, 0.5));
        drawSize(painter, selection);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawLoupe(painter);
}

void SelectionView::drawSize(QPainter& painter, const QRectF& selection)
{
    const QString text = sizeText(selection);
    const QFont font = PixelFont::make(12, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
    // labelBox works with y up, so its result is flipped for the painter.
    const QRectF box = flipped(labelBox(selection, textSize, height()), height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    painter.fillPath(path, QColor(0, 0, 0, qRound(0.75 * 255)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(
        QRectF(box.x() + 10, box.y() + 5, textSize.width() + 1, textSize.height()), Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}

void SelectionView::drawLoupe(QPainter& painter)
{
    const LoupeShot* shot = loupeShot();
    const std::optional<QRectF> viewBox = loupeBox();
    if (!shot || !viewBox)
        return;
    const QRectF box = flipped(*viewBox, height());
    const QPoint pixel = loupePixel(*m_loupePoint, m_origin, shot->frame, shot->scale);
    const LoupeBlock block = loupeBlock(pixel, shot->image.size());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath disc;
    disc.addEllipse(box);
    // Grid cells beyond the picture's edge are not painted over, so they stay black.
    painter.fillPath(disc, Qt::black);
    painter.setClipPath(disc);
    // With smoothing off, each image pixel becomes a sharp 12 point square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!block.source.isEmpty()) {
        // A block cut by 3 columns on the left starts 36 points into the box, which keeps the
        // pixel under the pointer in the centre.
        const QRectF target(box.x() + block.gridCell.x() * loupeCell, box.y() + block.gridCell.y() * loupeCell,
            block.source.width() * loupeCell, block.source.height() * loupeCell);
        painter.drawImage(target, shot->image, QRectF(block.source));
    }
    // Integer division gives cell 5, so the marked square spans 60 to 72 of the 132 points.
    const double centre = (loupePixels / 2) * loupeCell;
    painter.setPen(QPen(Brand::coral(), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(box.x() + centre, box.y() + centre, loupeCell, loupeCell));
    painter.restore();

    // The ring is drawn after the clip is gone; inside it, the outer half of the line would be cut
    // off.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);
    painter.restore();
}
