/*
 * Dims one screen, highlights the window under the pointer and reports a click through onPick or
 * onCancel. A timer and the mouse events both feed highlight(), which looks up the item, updates
 * m_hovered and m_recent, and repaints just the old and new areas. paintEvent() then draws from
 * that state in one of two ways: translucent over the live screen, or over the backdrop picture
 * when one was given. Item rectangles are in global coordinates and pass through viewRect() before
 * drawing. Tracking by timer starts with startTracking(), not with construction.
 */
#include "capture/PickerView.h"

#include "app/look/PixelFont.h"
#include "platform/Overlay.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPollMs = 16;           // about 60 times a second
// Has to exceed what is drawn around a window, such as the outline, or traces of the old highlight
// would remain.
constexpr double kRepaintMargin = 60; // around a window whose highlight changes
constexpr double kDim = 0.32;
constexpr double kHintBottom = 40; // the hint pill's gap to the screen's bottom
constexpr double kLabelGap = 8;

const QColor kOutline = QColor::fromRgbF(1.0f, 0.42f, 0.34f);

// The edges of a window as pixels: the pointer on its first column or row is inside, on the
// column or row after its last is not.
bool covers(const QRectF& rect, QPointF p)
{
    return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() && p.y() < rect.bottom();
}

} // namespace

PickerView::PickerView(const ScreenInfo& screen, QList<WindowPicker::Item> items, QImage backdrop)
    : m_origin(screen.frame.topLeft())
    , m_items(std::move(items))
    , m_backdrop(std::move(backdrop))
{
    setObjectName(QStringLiteral("WindowPicker"));
    // Outside the window manager's reach, above every managed window, on every desktop. It
    // takes the keyboard itself (WindowPicker grabs it), so it must accept focus.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    // A backdrop means the overlay paints each dirty pixel itself; without one it needs an alpha
    // channel to let the screen through.
    if (m_backdrop.isNull())
        setAttribute(Qt::WA_TranslucentBackground);
    else
        setAttribute(Qt::WA_OpaquePaintEvent);
    // close() also destroys the view, so pointers to it, or to its items, must not be kept beyond
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(screen.frame);

    m_tracker.setInterval(kPollMs);
    // Polling follows the pointer even when no move events reach this view, for example once it
    // has left for another screen.
    connect(&m_tracker, &QTimer::timeout, this, [this] { highlight(Screens::cursorPos()); });
}

PickerView::~PickerView() = default;

QString PickerView::hint()
{
    return QStringLiteral("Клик или пробел — снять окно · Esc — отмена");
}

QFont PickerView::labelFont()
{
    return PixelFont::make(12, QFont::DemiBold);
}

QFont PickerView::hintFont()
{
    return PixelFont::make(13, QFont::Medium);
}

QString PickerView::fitLabel(const QString& text, const QFont& font, double windowWidth)
{
    const QFontMetricsF metrics(font);
    // The pill adds 10 on each side, hence the 20. A window 300 wide allows 280 of text; one 80
    // wide counts as 120 and allows 100, so small windows keep a readable label.
    const double limit = std::max(windowWidth, 120.0) - 20;
    QString result = text;
    // Each pass drops two characters; from the second on one of them is the previous "…".
    while (metrics.horizontalAdvance(result) > limit && result.size() >= 5)
        result = result.left(result.size() - 2) + QStringLiteral("…");
    // Shortening stops at four characters, so the result can still be wider than the limit.
    return result;
}

// Places the label centred above the window, or inside its top edge when there is no room above.
// Text of 100 × 15 over a window at 200,300 of 400 × 200 gives a pill of 120 × 25 at 340,267. With
// the window's top at 20 and the bounds' at 0, the place above would be -13, so the pill goes to
// 28.
QRectF PickerView::labelPill(QSizeF textSize, const QRectF& window, const QRectF& bounds)
{
    const double w = textSize.width() + 20;
    const double h = textSize.height() + 10;
    double left = window.center().x() - w / 2;
    double top = window.top() - kLabelGap - h;
    if (top < bounds.top())
        top = window.top() + kLabelGap;
    left = std::max(left, bounds.left() + kLabelGap);
    // Applied last, so the right margin wins when the pill is too wide for both.
    left = std::min(left, bounds.right() - w - kLabelGap);
    return QRectF(left, top, w, h);
}

const WindowPicker::Item* PickerView::hovered() const
{
    return m_hovered < 0 ? nullptr : &m_items.at(m_hovered);
}

const WindowPicker::Item* PickerView::recent() const
{
    return m_recent < 0 ? nullptr : &m_items.at(m_recent);
}

// Prefers the window under the pointer and falls back to the one it left last for empty desktop;
// null when there has been neither.
const WindowPicker::Item* PickerView::choice() const
{
    return hovered() ? hovered() : recent();
}

int PickerView::itemAt(QPointF global) const
{
    // The first match wins, so where windows overlap the order of the list decides.
    for (int i = 0; i < m_items.size(); ++i) {
        if (covers(m_items.at(i).rect, global))
            return i;
    }
    return -1;
}

QRectF PickerView::viewRect(int index) const
{
    return m_items.at(index).rect.translated(-QPointF(m_origin));
}

// Has to compute the same pill as drawLabel(): repaintItem() relies on it to cover a label that
// reaches beyond the window's margin, as it can over a narrow window.
QRectF PickerView::labelArea(int index) const
{
    const WindowPicker::Item& item = m_items.at(index);
    if (item.label.isEmpty())
        return {};
    const QRectF window = viewRect(index);
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QString text = fitLabel(item.label, font, window.width());
    return labelPill(QSizeF(metrics.horizontalAdvance(text), metrics.height()), window, QRectF(rect()));
}

void PickerView::repaintItem(int index)
{
    // -1 stands for no item, so highlight() can pass its old and new index untested.
    if (index < 0)
        return;
    const QRectF grown = viewRect(index).adjusted(-kRepaintMargin, -kRepaintMargin, kRepaintMargin, kRepaintMargin);
    update(grown.united(labelArea(index)).toAlignedRect());
}

// Moves the highlight to the item at a global position. Staying on the same window, or on empty
// desktop, returns early, so the steady polling causes no repaints.
void PickerView::highlight(QPoint global)
{
    const int found = itemAt(QPointF(global));
    if (found >= 0 && m_hovered >= 0 && m_items.at(found).window.id == m_items.at(m_hovered).window.id)
        return;
    if (found < 0 && m_hovered < 0)
        return;
    // Remembered only on leaving for empty desktop; going straight from one window to another
    // leaves m_recent as it was.
    if (found < 0)
        m_recent = m_hovered;
    const int old = m_hovered;
    m_hovered = found;
    // update() merely schedules the painting, so both areas are drawn with the new m_hovered
    // already in place.
    repaintItem(old);
    repaintItem(found);
}

void PickerView::startTracking()
{
    m_tracker.start();
}

void PickerView::stopTracking()
{
    m_tracker.stop();
}

void PickerView::mouseMoveEvent(QMouseEvent* event)
{
    highlight(event->globalPosition().toPoint());
}

void PickerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The highlight may be a poll interval old, so it is brought up to the click's own position
    // before the choice is read.
    highlight(event->globalPosition().toPoint());
    // A click on empty desktop means "none of these": it never picks a window the pointer
    // passed over some time ago.
    if (const WindowPicker::Item* item = hovered()) {
        if (onPick)
            onPick(item->window);
    } else if (onCancel) {
        onCancel();
    }
}

// Repaints the dirty rectangle from the current highlight. In the backdrop case the source
// rectangle is in image pixels: a dirty corner at 10,20 with a ratio of 2 reads from 20,40.
void PickerView::paintEvent(QPaintEvent* event)
{
    const QRect dirty = event->rect();
    QPainter painter(this);
    const QRectF window = m_hovered >= 0 ? viewRect(m_hovered) : QRectF();
    if (m_backdrop.isNull()) {
        // The compositing manager blends the overlay with the screen: the dimming replaces
        // whatever was drawn here before, and the window shows through almost untouched.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Source mode also matters for the next fill: it replaces the 0.32 inside the window with
        // 0.01, where normal blending would leave the dimming in place.
        painter.fillRect(dirty, QColor::fromRgbF(0, 0, 0, kDim));
        if (!window.isEmpty())
            painter.fillRect(window, QColor::fromRgbF(0, 0, 0, 0.01f));
        // The pills and smooth edges drawn next are partly transparent and need normal blending.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        // Nothing blends the overlay: the screen's picture is drawn under the dimming.
        painter.drawImage(QRectF(dirty), m_backdrop,
            QRectF(QPointF(dirty.topLeft()) * m_backdrop.devicePixelRatio(),
                QSizeF(dirty.size()) * m_backdrop.devicePixelRatio()));
        // The window is cut out of the dimming before filling, so its part of the picture keeps
        // full brightness.
        QPainterPath dim;
        dim.addRect(QRectF(dirty));
        if (!window.isEmpty()) {
            QPainterPath cut;
            cut.addRect(window);
            dim = dim.subtracted(cut);
        }
        painter.fillPath(dim, QColor::fromRgbF(0, 0, 0, kDim));
    }

    // Drawn before the highlight, so the outline and the label stay on top where they meet the
    // hint.
    drawHint(painter, dirty);

    if (m_hovered >= 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kOutline, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-wide pen is centred on a rectangle 1 larger on each side, so the line runs from
        // the window's edge to 2 outside it and covers none of the content.
        painter.drawRect(window.adjusted(-1, -1, 1, 1));
        drawLabel(painter, m_items.at(m_hovered).label, window);
    }
}

void PickerView::drawHint(QPainter& painter, const QRect& dirty)
{
    const QFont font = hintFont();
    const QFontMetricsF metrics(font);
    const QString text = hint();
    const double w = metrics.horizontalAdvance(text);
    const double h = metrics.height();
    // This overlay covers exactly its own screen.
    const QRectF screen(rect());
    // The pill adds 14 at each side and 8 above and below; the text's offsets further down use the
    // same numbers.
    const QRectF pill(screen.center().x() - (w + 28) / 2, screen.bottom() - kHintBottom - (h + 16), w + 28, h + 16);
    if (!pill.intersects(QRectF(dirty)))
        return;
    // Keeps the hint's pen, brush and font from leaking into the drawing that follows.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.6f));
    painter.drawRoundedRect(pill, 8, 8);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.9f));
    painter.drawText(QRectF(pill.left() + 14, pill.top() + 8, w, h), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

void PickerView::drawLabel(QPainter& painter, const QString& text, const QRectF& window)
{
    if (text.isEmpty())
        return;
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QString shown = fitLabel(text, font, window.width());
    const QSizeF size(metrics.horizontalAdvance(shown), metrics.height());
    // Both rectangles are in view coordinates here, which keeps the pill on this screen. The extra
    // 20 and 10 of labelPill() are the 10 and 5 by which the text is moved in below.
    const QRectF pill = labelPill(size, window, QRectF(rect()));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.75f));
    painter.drawRoundedRect(pill, 6, 6);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(
        QRectF(pill.left() + 10, pill.top() + 5, size.width(), size.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter.restore();
}
