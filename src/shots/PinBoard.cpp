#include "shots/PinBoard.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "platform/Screens.h"
#include "shots/PinGeometry.h"
#include "shots/PinWindow.h"

#include <QPointer>

PinBoard::~PinBoard()
{
    qDeleteAll(m_windows);
}

void PinBoard::pin(const QImage& image, const QSizeF& size)
{
    const auto screen = Screens::underCursor();
    if (!screen)
        return;
    const auto frame = pinFrame(size, QRectF(screen->available));
    if (!frame)
        return;

    const PrefStore& prefs = PrefStore::shared();
    const PinWindow::Style style {
        prefs.boolValue(PrefKey::pinRound), prefs.boolValue(PrefKey::pinShadow), prefs.boolValue(PrefKey::pinBorder)};
    QRect content = frame->toRect();
    content.setSize(content.size().expandedTo(QSize(1, 1)));
    auto* window = new PinWindow(image, content, style);
    window->onUnpin = [board = QPointer<PinBoard>(this), target = QPointer<PinWindow>(window)] {
        if (board && target)
            board->unpin(target);
    };
    m_windows.append(window);
    window->show();
    window->raise();
}

void PinBoard::unpin(PinWindow* window)
{
    if (!m_windows.removeOne(window))
        return;
    window->hide();
    window->deleteLater();
}
