#include "shots/markup/MarkupCanvas.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "platform/KeyMap.h"
#include "shots/markup/AnnotationRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool isExpanding()
{
    return PrefStore::shared().boolValue(PrefKey::annExpand);
}

// The rectangle grown outwards to whole pixels.
QRectF integral(const QRectF& rect)
{
    const qreal left = std::floor(rect.left()), top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

bool isStroke(Tool tool)
{
    return tool == Tool::pen || tool == Tool::marker;
}

constexpr std::uint32_t kKeyZ = 6;
constexpr std::uint32_t kDelete = 51;
constexpr std::uint32_t kForwardDelete = 117;
constexpr std::uint32_t kLeft = 123, kRight = 124, kDown = 125, kUp = 126;

} // namespace

MarkupCanvas::MarkupCanvas() = default;

void MarkupCanvas::setImage(const QImage& image)
{
    picture = image;
    pixelSize = QSizeF(image.size());
}

void MarkupCanvas::setTool(Tool tool)
{
    if (tool == current)
        return;
    if (current != Tool::crop)
        previous = current;
    if (tool != Tool::select) {
        selection.reset();
        coalesce.reset();
    }
    pending.reset();
    current = tool;
}

void MarkupCanvas::setBackdrop(int index)
{
    if (index == backdropIndex)
        return;
    backdropIndex = index;
    if (onChange)
        onChange();
}

std::optional<int> MarkupCanvas::selected() const
{
    if (selection && *selection >= 0 && *selection < marks.size())
        return selection;
    return std::nullopt;
}

// Layout

QRectF MarkupCanvas::contentRect() const
{
    if (cropRect)
        return *cropRect;
    QRectF content(QPointF(0, 0), pixelSize);
    if (isExpanding()) {
        for (const Annotation& mark : marks) {
            const QRectF area = AnnotationRenderer::bounds(mark, pixelSize);
            if (!area.isNull())
                content = content.united(area);
        }
    }
    return content;
}

QRectF MarkupCanvas::canvasFor(const QRectF& content) const
{
    QRectF canvas = content;
    if (backdropIndex > 0) {
        const qreal margin = std::round(0.1 * std::min(content.width(), content.height()));
        canvas.adjust(-margin, -margin, margin, margin);
    }
    return integral(canvas);
}

QRectF MarkupCanvas::outputRect() const
{
    return canvasFor(contentRect());
}

QRectF MarkupCanvas::canvasRect() const
{
    if (current == Tool::crop)
        return QRectF(QPointF(0, 0), pixelSize);
    return outputRect();
}

qreal MarkupCanvas::scale(QSizeF viewSize) const
{
    const QRectF canvas = canvasRect();
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return 1;
    // 44 points on each side for marks drawn over the picture's edge.
    const qreal padding = isExpanding() ? 88 : 0;
    return std::min(std::max(viewSize.width() - padding, 1.0) / canvas.width(),
        std::max(viewSize.height() - padding, 1.0) / canvas.height());
}

QPointF MarkupCanvas::toView(QPointF image, QSizeF viewSize) const
{
    const QRectF canvas = canvasRect();
    const qreal s = scale(viewSize);
    const qreal ox = (viewSize.width() - s * canvas.width()) / 2;
    const qreal oy = (viewSize.height() - s * canvas.height()) / 2;
    return QPointF(ox + s * (image.x() - canvas.left()), viewSize.height() - (oy + s * (image.y() - canvas.top())));
}

QPointF MarkupCanvas::toImage(QPointF view, QSizeF viewSize) const
{
    const QRectF canvas = canvasRect();
    const qreal s = scale(viewSize);
    const qreal ox = (viewSize.width() - s * canvas.width()) / 2;
    const qreal oy = (viewSize.height() - s * canvas.height()) / 2;
    return QPointF(canvas.left() + (view.x() - ox) / s, canvas.top() + ((viewSize.height() - view.y()) - oy) / s);
}

// Undo

MarkupCanvas::Snapshot MarkupCanvas::snapshot() const
{
    return {marks, cropRect};
}

void MarkupCanvas::remember()
{
    coalesce.reset();
    history.append(snapshot());
    future.clear();
}

void MarkupCanvas::restore(const Snapshot& snapshot)
{
    marks = snapshot.items;
    cropRect = snapshot.crop;
    selection.reset();
    coalesce.reset();
    changed();
}

void MarkupCanvas::undo()
{
    if (history.isEmpty())
        return;
    const Snapshot back = history.takeLast();
    future.append(snapshot());
    restore(back);
}

void MarkupCanvas::redo()
{
    if (future.isEmpty())
        return;
    const Snapshot forward = future.takeLast();
    history.append(snapshot());
    restore(forward);
}

void MarkupCanvas::changed()
{
    if (onChange)
        onChange();
}

void MarkupCanvas::commit(const Annotation& mark)
{
    remember();
    marks.append(mark);
    changed();
}

void MarkupCanvas::applyToSelection(std::optional<qreal> weight, std::optional<int> style, std::optional<QColor> color)
{
    const std::optional<int> index = selected();
    if (!index)
        return;
    const QString key = QString::number(*index) + (color ? QStringLiteral("-color") : QStringLiteral("-shape"));
    if (coalesce != key) {
        remember();
        coalesce = key;
    }
    Annotation& mark = marks[*index];
    if (weight)
        mark.weight = *weight;
    if (style && mark.tool == Tool::arrow)
        mark.style = *style;
    if (color)
        mark.color = *color;
    changed();
}

MarkupCanvas::Checkpoint MarkupCanvas::checkpoint() const
{
    return {snapshot(), history, future, coalesce};
}

bool MarkupCanvas::rollBack(const Checkpoint& point)
{
    if (snapshot() != point.state)
        return false;
    const bool untouched = history == point.history && future == point.future;
    // One restyling run began from the checkpoint's state: its step is that state.
    const bool oneRun = history.size() == point.history.size() + 1 && history.last() == point.state
        && history.first(point.history.size()) == point.history;
    if (!untouched && !oneRun)
        return false;
    history = point.history;
    future = point.future;
    coalesce = point.coalesce;
    return true;
}

// Input

Annotation MarkupCanvas::oriented(const Annotation& mark, bool isOptionHeld)
{
    if (mark.tool != Tool::arrow)
        return mark;
    const bool isInverted = PrefStore::shared().boolValue(PrefKey::annInvert);
    if (isInverted == isOptionHeld)
        return mark;
    Annotation swapped = mark;
    std::swap(swapped.from, swapped.to);
    return swapped;
}

QPointF MarkupCanvas::constrained(QPointF from, QPointF to, Tool tool)
{
    const QPointF d = to - from;
    if (Tools::isBox(tool)) {
        const qreal side = std::max(std::abs(d.x()), std::abs(d.y()));
        return from + QPointF(d.x() < 0 ? -side : side, d.y() < 0 ? -side : side);
    }
    constexpr qreal eighth = std::numbers::pi / 4;
    const qreal angle = std::round(std::atan2(d.y(), d.x()) / eighth) * eighth;
    const qreal length = std::hypot(d.x(), d.y());
    return from + length * QPointF(std::cos(angle), std::sin(angle));
}

int MarkupCanvas::nextCounter(const QList<Annotation>& marks)
{
    int largest = 0;
    for (const Annotation& mark : marks) {
        if (mark.tool != Tool::counter)
            continue;
        bool isNumber = false;
        const int number = mark.text.toInt(&isNumber);
        if (isNumber)
            largest = std::max(largest, number);
    }
    return largest + 1;
}

MarkupCanvas::Press MarkupCanvas::press(QPointF p, qreal viewScale)
{
    switch (current) {
    case Tool::select: {
        const qreal slop = 6 / viewScale;
        selection.reset();
        for (qsizetype i = marks.size() - 1; i >= 0; --i) {
            if (AnnotationRenderer::hit(marks[i], p, pixelSize, slop)) {
                selection = static_cast<int>(i);
                break;
            }
        }
        coalesce.reset();
        grab = selection ? std::optional<QPointF>(p) : std::nullopt;
        grabbedMoved = false;
        return Press::handled;
    }
    case Tool::counter:
        commit(Annotation {Tool::counter, p, p, color, QString::number(nextCounter(marks)), {}, weight, 0});
        return Press::handled;
    case Tool::text:
        beginText(p);
        return Press::beginsText;
    default: {
        Annotation mark {current, p, p, color, {}, {}, weight, arrowStyle};
        if (isStroke(current))
            mark.points = {p};
        pending = mark;
        return Press::handled;
    }
    }
}

void MarkupCanvas::drag(QPointF p, bool isShiftHeld)
{
    if (current == Tool::select && selected() && grab) {
        // A pointer that has not left the spot moves nothing and leaves no undo step.
        if (p == *grab)
            return;
        if (!grabbedMoved) {
            // The whole move drag is one undo step.
            remember();
            grabbedMoved = true;
        }
        marks[*selection].move(p - *grab);
        grab = p;
        changed();
        return;
    }
    if (!pending || pending->tool == Tool::text)
        return;
    if (isShiftHeld) {
        const QPointF end = constrained(pending->from, p, pending->tool);
        if (isStroke(pending->tool))
            pending->points = {pending->from, end};
        pending->to = end;
    } else {
        if (isStroke(pending->tool))
            pending->points.append(p);
        pending->to = p;
    }
}

void MarkupCanvas::release(bool isOptionHeld)
{
    grab.reset();
    if (!pending || pending->tool == Tool::text)
        return;
    const Annotation mark = oriented(*pending, isOptionHeld);
    pending.reset();
    if (isStroke(mark.tool)) {
        const QPointF span = mark.to - mark.from;
        const bool isClick = mark.points.size() == 2 && std::hypot(span.x(), span.y()) < 6;
        if (mark.points.size() > 1 && !isClick)
            commit(mark);
        return;
    }
    if (Tools::isBox(mark.tool)) {
        const QRectF area = mark.rect();
        if (area.width() < 4 || area.height() < 4)
            return;
    } else if (mark.tool == Tool::line || mark.tool == Tool::arrow) {
        const QPointF span = mark.to - mark.from;
        if (std::hypot(span.x(), span.y()) < 6)
            return;
    }
    if (mark.tool != Tool::crop) {
        commit(mark);
        return;
    }
    const QRectF area = mark.rect().intersected(QRectF(QPointF(0, 0), pixelSize));
    if (area.isEmpty())
        return;
    const QRectF cropped = integral(area);
    if (cropped.width() < 8 || cropped.height() < 8)
        return;
    remember();
    cropRect = cropped;
    setTool(previous);
    if (onToolKey)
        onToolKey(current);
    changed();
}

bool MarkupCanvas::key(std::uint32_t keyCode, std::uint32_t modifiers, bool isAutoRepeat, qreal viewScale)
{
    modifiers &= KeyMap::shift | KeyMap::control | KeyMap::option | KeyMap::command;
    if (keyCode == kKeyZ && modifiers == (KeyMap::shift | KeyMap::command)) {
        redo();
        return true;
    }
    if (keyCode == kKeyZ && modifiers == KeyMap::command) {
        undo();
        return true;
    }
    if (modifiers == 0) {
        if (const std::optional<Tool> tool = Tools::forKeyCode(keyCode)) {
            setTool(*tool);
            if (onToolKey)
                onToolKey(*tool);
            return true;
        }
        if (keyCode == kDelete || keyCode == kForwardDelete) {
            if (const std::optional<int> index = selected()) {
                remember();
                marks.removeAt(*index);
                selection.reset();
                coalesce.reset();
                changed();
            } else {
                undo();
            }
            return true;
        }
    }
    const std::optional<int> index = selected();
    if (index && keyCode >= kLeft && keyCode <= kUp) {
        const qreal step = ((modifiers & KeyMap::shift) ? 10.0 : 1.0) / viewScale;
        // Holding a key makes one undo step: repeats move without a snapshot.
        if (!isAutoRepeat)
            remember();
        const QPointF direction = keyCode == kLeft ? QPointF(-1, 0)
            : keyCode == kRight                    ? QPointF(1, 0)
            : keyCode == kDown                     ? QPointF(0, -1)
                                                   : QPointF(0, 1);
        marks[*index].move(step * direction);
        changed();
        return true;
    }
    return false;
}

void MarkupCanvas::beginText(QPointF p)
{
    pending = Annotation {Tool::text, p, p, color, {}, {}, weight, 0};
}

bool MarkupCanvas::isTyping() const
{
    return pending && pending->tool == Tool::text;
}

void MarkupCanvas::finishText(const QString& text)
{
    if (!isTyping())
        return;
    Annotation mark = *pending;
    pending.reset();
    if (text.isEmpty())
        return;
    mark.text = text;
    commit(mark);
}
