#include "library/StripWindow.h"

#include "app/controls/Chip.h"
#include "app/controls/HudIcon.h"
#include "app/look/SymbolIcon.h"
#include "library/ClosureMenuItem.h"
#include "library/HistoryScroll.h"
#include "library/StripCell.h"
#include "library/StripMotion.h"
#include "library/StripPanel.h"

#include <QApplication>
#include <QMenu>
#include <QWindow>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

StripWindow::StripWindow(int scrollMargin)
    : m_scrollMargin(scrollMargin)
{
}

StripWindow::~StripWindow()
{
    deletePanel();
}

void StripWindow::deletePanel()
{
    if (!m_panel)
        return;
    // Nothing of a controller being destroyed may run from the panel's last events.
    m_panel->onKey = nullptr;
    m_panel->onDeactivate = nullptr;
    delete m_panel.data();
}

StripPanel* StripWindow::stripPanel() const
{
    return m_panel;
}

bool StripWindow::isOpen() const
{
    return m_panel && m_panel->isVisible();
}

void StripWindow::select(int index)
{
    const int count = cellCount();
    if (count == 0)
        return;
    if (m_selected >= 0 && m_selected < count)
        cellAt(m_selected)->setSelected(false);
    m_selected = std::clamp(index, 0, count - 1);
    StripCell* cell = cellAt(m_selected);
    cell->setSelected(true);
    if (m_panel)
        m_panel->scroll()->ensureWidgetVisible(cell, m_scrollMargin, 0);
}

void StripWindow::selectCell(StripCell* cell)
{
    for (int i = 0; i < cellCount(); ++i) {
        if (cellAt(i) == cell) {
            select(i);
            return;
        }
    }
}

void StripWindow::showMore()
{
    if (!m_panel)
        return;
    const std::unique_ptr<QMenu> menu = moreMenu();
    HudIcon* button = m_panel->moreButton();
    const QPointer<StripWindow> self(this);
    menu->exec(button->mapToGlobal(QPoint(0, button->height() + 4)));
    if (self)
        self->menuClosed();
}

void StripWindow::deactivated()
{
    if (m_dragging || QApplication::activePopupWidget())
        return;
    close();
}

void StripWindow::dragEnded()
{
    m_dragging = false;
    if (!m_panel || !m_panel->isActiveWindow())
        close();
}

void StripWindow::menuClosed()
{
    if (m_panel && m_panel->isVisible() && !m_panel->isActiveWindow() && !m_dragging)
        close();
}

void StripWindow::adopt(StripPanel* panel)
{
    m_panel = panel;
    const QPointer<StripWindow> self(this);
    panel->onKey = [self](QKeyEvent* event) { return self && self->handleKey(event); };
    panel->onDeactivate = [self] {
        if (self)
            self->deactivated();
    };
    panel->closeButton()->onClick = [self] {
        if (self)
            self->close();
    };
    panel->moreButton()->onClick = [self] {
        if (self)
            self->showMore();
    };
    for (int i = 0; i < panel->chips().size(); ++i) {
        Chip* chip = panel->chips().at(i);
        chip->isOn = [self, i] { return self && self->isChipOn(i); };
        chip->onClick = [self, i] {
            if (self)
                self->chipClicked(i);
        };
        chip->refresh();
    }
}

void StripWindow::refreshChips()
{
    if (!m_panel)
        return;
    for (Chip* chip : m_panel->chips())
        chip->refresh();
}

void StripWindow::slideIn(const QRect& frame, int ms)
{
    StripPanel* panel = m_panel;
    panel->setGeometry(frame.translated(0, StripMotion::slide));
    panel->setWindowOpacity(0);
    panel->show();
    StripMotion::fade(panel, 0, 1, ms, QEasingCurve::OutCubic,
        [panel, frame](double t) {
            panel->setWindowOpacity(t);
            panel->move(frame.x(), frame.y() + int(std::lround(StripMotion::slide * (1 - t))));
        },
        {});
}

void StripWindow::letGo(int ms)
{
    if (!m_panel)
        return;
    StripPanel* panel = m_panel;
    m_panel = nullptr;
    panel->onKey = nullptr;
    panel->onDeactivate = nullptr;
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // While it fades, the window manager must not hand it the keyboard back, say from a strip
    // opened again meanwhile.
    if (QWindow* window = panel->windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus);
    if (!panel->isVisible()) {
        panel->deleteLater();
        return;
    }
    StripMotion::fade(
        panel, panel->windowOpacity(), 0, ms, QEasingCurve::InCubic, [panel](double t) { panel->setWindowOpacity(t); },
        [panel] {
            panel->hide();
            panel->deleteLater();
        });
}

void StripWindow::addMenuEntry(
    QMenu& menu, const QString& title, const QString& keys, const QString& symbol, std::function<void()> action)
{
    auto* entry = new ClosureMenuItem(keys.isEmpty() ? title : title + u"\t"_s + keys, std::move(action), &menu);
    entry->setIcon(SymbolIcon::make(symbol));
    menu.addAction(entry);
}
