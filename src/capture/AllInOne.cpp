/*
 * Shows a panel of numbered mode tiles and runs the one picked. show() keeps the non-empty
 * sections and builds the grid and the tiles from them in the same order, so one row and column
 * pair indexes m_sections, m_tiles and m_grid alike. Keys arrive through eventFilter() and
 * handle(), clicks through a tile's onClick; a choice by either ends in pick(), which stores the
 * id, closes the panel and queues the action. close() takes down the panel and the filters,
 * whichever way the panel ends.
 */
#include "capture/AllInOne.h"

#include "app/look/PixelFont.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/Capture.h"
#include "capture/ModeTile.h"
#include "platform/KeyMap.h"
#include "platform/Overlay.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

constexpr int kActivationWaitMs = 1000; // X may refuse to activate the panel
constexpr double kRadius = 18;

QLabel* label(const QString& text, double pixels, QFont::Weight weight, double alpha, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(PixelFont::make(pixels, weight));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)));
    result->setPalette(palette);
    return result;
}

QPainterPath panelShape(const QSizeF& size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), kRadius, kRadius);
    return path;
}

// The panel itself: a dark rounded container. Translucent with a compositing manager; cut
// to its rounded shape and opaque without one.
class ModePanel final : public QWidget {
public:
    ModePanel()
        : m_translucent(Overlay::hasCompositor())
    {
        setObjectName(QStringLiteral("AllInOne"));
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setWindowTitle(QStringLiteral("Всё в одном"));
        if (m_translucent)
            setAttribute(Qt::WA_TranslucentBackground);
    }

    void shape()
    {
        // The mask is cut from the current size, so this has to run after the layout has settled
        // and again if the size ever changes.
        if (!m_translucent)
            setMask(QRegion(panelShape(QSizeF(size())).toFillPolygon().toPolygon()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Smoothed edge pixels are partly transparent, which only a translucent window can show.
        painter.setRenderHint(QPainter::Antialiasing, m_translucent);
        QColor fill = QColor::fromRgbF(0.11f, 0.11f, 0.11f);
        if (m_translucent)
            fill.setAlphaF(0.97f);
        const QPainterPath outline = panelShape(QSizeF(size()));
        painter.fillPath(outline, fill);
        if (m_translucent) {
            painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14f), 0.5));
            // A 0.5 wide pen reaches 0.25 to each side of its path. Shrinking the shape by 0.5 and
            // shifting it by 0.25 puts the left edge of the line at 0 and keeps the whole border
            // inside the widget.
            painter.drawPath(panelShape(QSizeF(size()) - QSizeF(0.5, 0.5)).translated(0.25, 0.25));
        }
    }

private:
    bool m_translucent;
};

} // namespace

AllInOne::AllInOne() = default;

AllInOne::~AllInOne()
{
    close();
}

void AllInOne::show(const QList<Section>& sections)
{
    // Also empties m_tiles, which is only appended to below.
    close();
    const std::optional<ScreenInfo> screen = Capture::screenUnderCursor();
    if (!screen)
        return;
    m_sections.clear();
    for (const Section& section : sections) {
        if (!section.items.isEmpty())
            m_sections.append(section);
    }
    if (m_sections.isEmpty())
        return;
    QList<int> sizes;
    for (const Section& section : std::as_const(m_sections))
        sizes.append(static_cast<int>(section.items.size()));
    m_grid = ModeGrid(sizes);
    // Needs m_sections and m_grid in place. The tiles don't exist yet; refresh() marks the chosen
    // one later.
    placeSelection();

    auto* panel = new ModePanel;
    auto* stack = new QVBoxLayout(panel);
    stack->setSpacing(14);
    stack->setContentsMargins(18, 16, 18, 14);
    stack->setSizeConstraint(QLayout::SetFixedSize);
    int number = 1;
    // The panel is deleted with a delay and can outlive this object, so its callbacks hold a
    // guarded pointer.
    const QPointer<AllInOne> self(this);
    for (const Section& section : std::as_const(m_sections)) {
        auto* block = new QVBoxLayout;
        block->setSpacing(6);
        block->addWidget(label(section.title, 12, QFont::DemiBold, 0.6, panel), 0, Qt::AlignLeft);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QList<ModeTile*> tiles;
        for (const Item& item : section.items) {
            // Numbers run on across the sections: after a first row of three tiles the second row
            // starts at 4.
            auto* tile = new ModeTile(item.title, item.symbol, number++, panel);
            tile->onClick = [self, item] {
                if (self)
                    self->pick(item);
            };
            row->addWidget(tile);
            tiles.append(tile);
        }
        row->addStretch(1);
        block->addLayout(row);
        stack->addLayout(block);
        m_tiles.append(tiles);
    }
    stack->addWidget(label(QStringLiteral("Цифра или стрелки и ↩, Esc закрывает"), 11, QFont::Normal, 0.45, panel), 0,
        Qt::AlignLeft);
    panel->adjustSize();
    panel->shape();
    const QRect frame = screen->frame;
    panel->move(frame.x() + (frame.width() - panel->width()) / 2, frame.y() + (frame.height() - panel->height()) / 2);
    m_panel = panel;
    refresh();

    panel->installEventFilter(this);
    qApp->installEventFilter(this);
    panel->show();
    panel->raise();
    panel->activateWindow();
    // A panel that never becomes active would sit on screen deaf to every key.
    QTimer::singleShot(kActivationWaitMs, panel, [self, panel] {
        if (self && self->m_panel == panel && !panel->isActiveWindow())
            self->close();
    });
}

void AllInOne::close()
{
    // There is no application object left if this one is destroyed after it.
    if (qApp)
        qApp->removeEventFilter(this);
    m_tiles.clear();
    if (QWidget* panel = m_panel) {
        // Cleared before hiding: losing the active state would otherwise bring the event filter
        // back into close() for the same panel.
        m_panel = nullptr;
        panel->removeEventFilter(this);
        panel->hide();
        // close() may run inside an event of this very panel or one of its tiles, such as the
        // click that picks, so deletion waits for the event loop.
        panel->deleteLater();
    }
}

void AllInOne::placeSelection()
{
    // The first tile stays chosen when nothing is remembered or the stored id is not among the
    // items offered this time.
    m_grid.choose(0, 0);
    PrefStore& prefs = PrefStore::shared();
    if (!prefs.boolValue(PrefKey::aioRemember) || !prefs.contains(PrefKey::aioLast))
        return;
    const QString last = prefs.string(PrefKey::aioLast);
    for (int row = 0; row < m_sections.size(); ++row) {
        const QList<Item>& items = m_sections.at(row).items;
        for (int column = 0; column < items.size(); ++column) {
            if (items.at(column).id == last) {
                m_grid.choose(row, column);
                return;
            }
        }
    }
}

void AllInOne::refresh()
{
    for (int row = 0; row < m_tiles.size(); ++row) {
        for (int column = 0; column < m_tiles.at(row).size(); ++column)
            m_tiles.at(row).at(column)->setChosen(row == m_grid.row() && column == m_grid.column());
    }
}

void AllInOne::pick(const Item& item)
{
    // Stored whether or not aioRemember is on; that setting is only consulted when a panel opens.
    PrefStore::shared().set(PrefKey::aioLast, item.id);
    // `item` may refer into m_sections or into a tile's callback. close() leaves the former alone
    // and only schedules the latter for deletion, so the reference still holds below.
    close();
    // After the panel is gone and the event that picked has been handled.
    if (item.run)
        QMetaObject::invokeMethod(qApp, item.run, Qt::QueuedConnection);
}

std::optional<int> AllInOne::digitOf(const QKeyEvent& event)
{
    const int key = event.key();
    // Qt's digit keys are consecutive, so Key_7 minus Key_0 is 7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    // Shifted or under another layout the digit row types something else; the key's
    // position still says which digit it bears.
    if (const std::optional<std::uint32_t> position = KeyMap::fromXKeycode(event.nativeScanCode())) {
        const Qt::Key unshifted = KeyMap::qtKey(*position);
        if (unshifted >= Qt::Key_0 && unshifted <= Qt::Key_9)
            return unshifted - Qt::Key_0;
    }
    return std::nullopt;
}

bool AllInOne::handle(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The grid was built from these same sections, so its row and column can be used as
        // indexes here.
        pick(m_sections.at(m_grid.row()).items.at(m_grid.column()));
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Left:
        m_grid.left();
        refresh();
        return true;
    case Qt::Key_Right:
        m_grid.right();
        refresh();
        return true;
    case Qt::Key_Down:
        m_grid.moveRow(1);
        refresh();
        return true;
    case Qt::Key_Up:
        m_grid.moveRow(-1);
        refresh();
        return true;
    default:
        break;
    }
    const std::optional<int> digit = digitOf(event);
    if (!digit)
        return false;
    const std::optional<std::pair<int, int>> tile = m_grid.tile(*digit);
    // No tile bears this number; the press is passed on, not swallowed.
    if (!tile)
        return false;
    pick(m_sections.at(tile->first).items.at(tile->second));
    return true;
}

bool AllInOne::eventFilter(QObject* watched, QEvent* event)
{
    // Closes the panel but lets the event through, since the widget has its own handling of it.
    if (m_panel && watched == m_panel && event->type() == QEvent::WindowDeactivate) {
        close();
        return false;
    }
    // The filter sits on the application, so this covers a press meant for any of its windows.
    // Returning true stops the press at its first receiver; otherwise an arrow key would be seen
    // again at the focus widget and move the choice twice.
    if (m_panel && event->type() == QEvent::KeyPress)
        return handle(*static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}
