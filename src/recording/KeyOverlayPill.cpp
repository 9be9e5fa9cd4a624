#include "recording/KeyOverlayPill.h"

#include "app/look/PixelFont.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int maxWidth = 720;
constexpr int maxHeight = 64;
constexpr int lift = 24;
constexpr int margin = 22;
constexpr int radius = 12;
constexpr int fadeMs = 250;
constexpr int clearance = 8;

} // namespace

KeyOverlayPill::KeyOverlayPill()
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Клавиши"));
    fade.setDuration(fadeMs);
    fade.setStartValue(1.0);
    fade.setEndValue(0.0);
    connect(&fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        alpha = value.toDouble();
        update();
    });
}

QRect KeyOverlayPill::frameFor(const QRect& recorded, const QList<QRect>& keepClear)
{
    const int w = std::min(maxWidth, recorded.width());
    const int h = std::min(maxHeight, recorded.height());
    const int d = recorded.height() - h;
    const int raise = d >= 0 ? std::min(d, lift) : 0;
    const int x = recorded.left() + (recorded.width() - w) / 2;
    QRect frame(x, recorded.top() + recorded.height() - raise - h, w, h);
    // Lifting above one rectangle may bring the pill onto another one higher up.
    for (int round = 0; round < keepClear.size(); ++round) {
        bool moved = false;
        for (const QRect& other : keepClear) {
            if (other.isEmpty() || !frame.intersects(other))
                continue;
            const int top = std::max(recorded.top(), other.top() - clearance - h);
            if (top < frame.top()) {
                frame.moveTop(top);
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    return frame;
}

QRect KeyOverlayPill::pillRect(QSize size, int textWidth)
{
    const int tw = std::max(0, std::min(textWidth, size.width() - 2 * margin));
    return {(size.width() - tw - 2 * margin) / 2, 0, tw + 2 * margin, size.height()};
}

QFont KeyOverlayPill::labelFont() const
{
    return PixelFont::make(24, QFont::DemiBold);
}

int KeyOverlayPill::textWidth() const
{
    return QFontMetrics(labelFont()).horizontalAdvance(shown);
}

QRect KeyOverlayPill::pill() const
{
    return pillRect(size(), textWidth());
}

QString KeyOverlayPill::drawnText() const
{
    const int room = pill().width() - 2 * margin;
    return QFontMetrics(labelFont()).elidedText(shown, Qt::ElideLeft, room);
}

void KeyOverlayPill::showText(const QString& text)
{
    fade.stop();
    shown = text;
    alpha = 1;
    update();
}

void KeyOverlayPill::fadeOut()
{
    if (alpha <= 0)
        return;
    fade.stop();
    fade.setStartValue(alpha);
    fade.start();
}

void KeyOverlayPill::paintEvent(QPaintEvent*)
{
    if (alpha <= 0 || shown.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha);
    const QRect r = pill();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.08f, 0.08f, 0.08f, 0.82f));
    painter.drawRoundedRect(r, radius, radius);
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    painter.drawText(r.adjusted(margin, 0, -margin, 0), Qt::AlignCenter, drawnText());
}
