#include "record-ui/FrameWindow.h"

#include "platform/AllDesktops.h"
#include "platform/Overlay.h"
#include "record-ui/RecordColors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

using namespace FrameGeometry;

// Qt global coordinates of a desktop rectangle.
QRectF qtFromDesktop(const QRectF& desktop, const ScreenLayout& layout)
{
    const QRectF capture = layout.captureFromDesktop(desktop);
    const QPointF origin = layout.isEmpty() ? QPointF() : QPointF(layout.screens().first().frame.topLeft());
    return capture.translated(origin);
}

// The largest whole-point rectangle inside `r`.
QRect alignedInside(const QRectF& r)
{
    const int left = int(std::ceil(r.left()));
    const int top = int(std::ceil(r.top()));
    const int right = int(std::floor(r.right()));
    const int bottom = int(std::floor(r.bottom()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRectF handleBox(QPointF centre)
{
    return QRectF(centre.x() - 5, centre.y() - 5, 10, 10);
}

QList<QPointF> handleCentres(const QRectF& line)
{
    return {line.topLeft(), QPointF(line.center().x(), line.top()), line.topRight(),
        QPointF(line.left(), line.center().y()), QPointF(line.right(), line.center().y()), line.bottomLeft(),
        QPointF(line.center().x(), line.bottom()), line.bottomRight()};
}

Qt::CursorShape cursorFor(Edges e)
{
    if (!e)
        return Qt::ArrowCursor;
    if (e == Edge::left || e == Edge::right)
        return Qt::SizeHorCursor;
    if (e == Edge::top || e == Edge::bottom)
        return Qt::SizeVerCursor;
    if (e == (Edge::left | Edge::top) || e == (Edge::right | Edge::bottom))
        return Qt::SizeFDiagCursor;
    if (e == (Edge::right | Edge::top) || e == (Edge::left | Edge::bottom))
        return Qt::SizeBDiagCursor;
    return Qt::SizeVerCursor;
}

} // namespace

FrameWindow::FrameWindow(std::function<void(QRectF)> onResize, bool translucent)
    : m_onResize(std::move(onResize))
    , m_translucent(translucent)
{
    setObjectName(QStringLiteral("recordFrame"));
    Overlay::prepare(this, m_onResize ? Overlay::Input::Interactive : Overlay::Input::ClickThrough);
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(bool(m_onResize));
    AllDesktops::place(this);
    if (m_onResize && !m_translucent) {
        m_bandWatch = new QTimer(this);
        m_bandWatch->setInterval(20);
        connect(m_bandWatch, &QTimer::timeout, this, &FrameWindow::watchBand);
        m_bandWatch->start();
    }
}

void FrameWindow::watchBand()
{
    if (!isVisible())
        return;
    const QPointF local = mapFromGlobal(QCursor::pos().toPointF());
    const bool overBand = QRectF(rect()).contains(local) && bool(edgesAt(viewPoint(local), m_outerQt.size()));
    if (overBand && !m_holdsPointer) {
        grabMouse();
        m_holdsPointer = true;
        updateCursor(local);
    } else if (!overBand && m_holdsPointer && !m_dragEdges && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        releaseMouse();
        m_holdsPointer = false;
        setCursor(Qt::ArrowCursor);
    }
}

void FrameWindow::setArea(const QRectF& area, const ScreenLayout& layout)
{
    m_area = area;
    m_layout = layout;
    m_outerQt = qtFromDesktop(area.adjusted(-margin, -margin, margin, margin), layout);
    setGeometry(m_outerQt.toAlignedRect());
    applyShape();
    update();
}

void FrameWindow::applyShape()
{
    // The exact rectangles in widget coordinates; the window itself sits on whole points.
    const QPointF offset = m_outerQt.topLeft() - QPointF(geometry().topLeft());
    const QRectF outer(offset, m_outerQt.size());
    const QRectF areaRect = outer.adjusted(margin, margin, -margin, -margin);
    QRegion ring;
    if (m_onResize && m_translucent) {
        // The whole grab band, 6 pt into the area; it looks empty but takes the pointer.
        ring = QRegion(rect())
            - QRegion(alignedInside(outer.adjusted(margin + 6, margin + 6, -margin - 6, -margin - 6)));
    } else {
        // The border line (the hole keeps every area pixel outside the shape, even where the
        // area starts on a half point) and, when resizable, the handles.
        ring = QRegion(outer.adjusted(margin - 2, margin - 2, 2 - margin, 2 - margin).toAlignedRect())
            - QRegion(areaRect.toAlignedRect());
        if (m_onResize) {
            for (QPointF c : handleCentres(outer.adjusted(9, 9, -9, -9)))
                ring += QRegion(handleBox(c).adjusted(-1, -1, 1, 1).toAlignedRect(), QRegion::Ellipse);
        }
    }
    setMask(ring);
}

void FrameWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QPointF offset = m_outerQt.topLeft() - QPointF(geometry().topLeft());
    const QRectF outer(offset, m_outerQt.size());
    const QRectF line = outer.adjusted(9, 9, -9, -9);
    p.setPen(QPen(RecordColors::frameRed(), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(line);
    if (!m_onResize)
        return;
    for (QPointF c : handleCentres(line)) {
        p.setBrush(Qt::white);
        p.drawEllipse(handleBox(c));
    }
}

QPointF FrameWindow::viewPoint(QPointF widgetPos) const
{
    const QPointF offset = m_outerQt.topLeft() - QPointF(geometry().topLeft());
    const QPointF exact = widgetPos - offset;
    return QPointF(exact.x(), m_outerQt.height() - exact.y());
}

void FrameWindow::updateCursor(QPointF widgetPos)
{
    setCursor(cursorFor(edgesAt(viewPoint(widgetPos), m_outerQt.size())));
}

void FrameWindow::mousePressEvent(QMouseEvent* event)
{
    if (!m_onResize || event->button() != Qt::LeftButton)
        return;
    m_dragEdges = edgesAt(viewPoint(event->position()), m_outerQt.size());
    m_dragStart = m_layout.desktopFromQt(event->globalPosition());
    m_startArea = m_area;
}

void FrameWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_onResize)
        return;
    if (!m_dragEdges) {
        if (!(event->buttons() & Qt::LeftButton))
            updateCursor(event->position());
        return; // a drag that starts inside the area does nothing
    }
    Drag drag;
    drag.start = m_startArea;
    drag.delta = m_layout.desktopFromQt(event->globalPosition()) - m_dragStart;
    drag.edges = m_dragEdges;
    drag.limit = limit;
    drag.snaps = snaps;
    drag.snapping = !(event->modifiers() & Qt::ControlModifier);
    drag.scale = devicePixelRatioF();
    const QRectF next = dragged(drag);
    if (next == m_area)
        return;
    setArea(next, m_layout);
    // The callback may replace this frame; it runs last and on a copy.
    const auto report = m_onResize;
    report(next);
}

void FrameWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragEdges = {};
    if (m_onResize)
        updateCursor(event->position());
}

void FrameWindow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!m_dragEdges)
        setCursor(Qt::ArrowCursor);
}
