#include "app/controls/Toast.h"

#include "app/controls/DarkPanel.h"

#include "platform/Overlay.h"
#include "platform/Screens.h"
#include "platform/SleepAwareDelay.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono_literals;

constexpr auto kLifetime = std::chrono::milliseconds(Toast::lifetimeMs);
constexpr int kPaddingX = 18;
constexpr int kPaddingY = 11;
constexpr int kBottomGap = 60;
constexpr int kClearGap = 10;
constexpr qreal kRadius = 12;
constexpr int kFontPixels = 14;
constexpr qreal kPanelOpacity = 0.92;

QPointer<QWidget> gCurrent;
QList<QPointer<QWidget>> gClearOf;

// The dark rounded panel behind the text. With a compositor it is see-through at the corners
// and slightly translucent; without one the corners are cut off by a window mask and the
// panel is opaque, since nothing could blend it with what lies beneath.
class ToastPanel final : public QWidget {
public:
    ToastPanel(const QString& text, bool translucent)
        : m_translucent(translucent)
    {
        setObjectName(QStringLiteral("Toast"));
        Overlay::prepare(this, Overlay::Input::ClickThrough);
        setAttribute(Qt::WA_DeleteOnClose);
        if (translucent)
            setAttribute(Qt::WA_TranslucentBackground);

        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("ToastText"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        QFont font = label->font();
        font.setPixelSize(kFontPixels);
        font.setWeight(QFont::Medium);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
        label->setText(text);

        // As wide as the text however long it is: a sentence never wraps or gets cut.
        const QFontMetricsF metrics(font);
        const QSize textSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text))),
            static_cast<int>(std::ceil(metrics.height())));
        label->setGeometry(QRect(QPoint(kPaddingX, kPaddingY), textSize));
        setFixedSize(textSize + QSize(2 * kPaddingX, 2 * kPaddingY));
        DarkPanel::fitMask(this, kRadius, translucent);
    }

protected:
    void paintEvent(QPaintEvent*) override { DarkPanel::paint(this, kRadius, kPanelOpacity, m_translucent); }

private:
    bool m_translucent;
};

void closeNotice(QWidget* window)
{
    if (gCurrent == window)
        gCurrent = nullptr;
    window->close(); // deletes it (WA_DeleteOnClose)
}

QWidget* place(const QString& text)
{
    if (gCurrent)
        closeNotice(gCurrent);

    const std::optional<ScreenInfo> screen = Screens::underCursor();
    if (!screen)
        return nullptr;

    auto* window = new ToastPanel(text, Overlay::hasCompositor());
    const QRect frame = screen->frame;
    const QRect available = screen->available;
    const int x = static_cast<int>(std::floor(frame.x() + frame.width() / 2.0 - window->width() / 2.0));
    int y = available.bottom() + 1 - kBottomGap - window->height();
    // Over a window to keep clear of, the notice moves up to stand above it (and above the
    // next one it then meets).
    gClearOf.removeAll(nullptr);
    for (bool moved = true; moved;) {
        moved = false;
        for (const QPointer<QWidget>& clearOf : std::as_const(gClearOf)) {
            if (!clearOf->isVisible())
                continue;
            const QRect clear = clearOf->frameGeometry();
            const int above = std::max(available.top(), clear.top() - kClearGap - window->height());
            if (above < y && clear.intersects(QRect(x, y, window->width(), window->height()))) {
                y = above;
                moved = true;
            }
        }
    }
    window->move(x, y);
    window->show();
    gCurrent = window;
    return window;
}

} // namespace

namespace Toast {

void show(const QString& text)
{
    QWidget* window = place(text);
    if (!window)
        return;
    const QPointer<QWidget> guard(window);
    SleepAwareDelay::after(kLifetime, window, [guard] {
        if (guard)
            closeNotice(guard);
    });
}

QWidget* showHeld(const QString& text)
{
    return place(text);
}

void dismiss(QWidget* notice)
{
    if (notice && gCurrent == notice)
        closeNotice(notice);
}

void keepClear(QWidget* window)
{
    gClearOf.removeAll(nullptr);
    if (window && !gClearOf.contains(window))
        gClearOf.append(window);
}

QWidget* current()
{
    return gCurrent;
}

} // namespace Toast
