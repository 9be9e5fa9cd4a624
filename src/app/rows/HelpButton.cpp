/*
 * Draws a round question-mark button and, on a click, builds a popover with the help text next to
 * it. showHelp() closes a popover still open, sizes the new one from its label, then places it by
 * the screen's free area before showing it. m_popover is a QPointer, so it turns null once the
 * popover has deleted itself.
 */
#include "app/rows/HelpButton.h"

#include "app/look/Brand.h"
#include "app/look/LabelColor.h"
#include "app/look/PixelFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

// The popover's frame: the window colour with a hairline border.
class HelpPopover final : public QWidget {
public:
    // Qt::Popup makes it a window of its own although the button is its parent, so it is still
    // deleted with the button.
    explicit HelpPopover(QWidget* parent)
        : QWidget(parent, Qt::Popup)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("HelpPopover"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(LabelColor::quaternary(palette()));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

} // namespace

HelpButton::HelpButton(const QString& help, QWidget* parent)
    : QAbstractButton(parent)
    , m_help(help)
{
    setAccessibleName(QStringLiteral("Что это"));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(PixelFont::make(11, QFont::Bold));
    connect(this, &QAbstractButton::clicked, this, [this] { showHelp(); });
}

QWidget* HelpButton::showHelp()
{
    if (m_popover)
        m_popover->close();
    auto* popover = new HelpPopover(this);
    auto* layout = new QHBoxLayout(popover);
    layout->setContentsMargins(14, 12, 14, 12);
    auto* text = new QLabel(m_help, popover);
    text->setObjectName(QStringLiteral("HelpText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(PixelFont::make(12));
    text->setFixedWidth(popoverTextWidth);
    layout->addWidget(text);
    popover->adjustSize();

    // Above the button, centred on it; below it when the screen has no room above.
    const QRect button(mapToGlobal(QPoint(0, 0)), size());
    // A popover 60 high over a button at y = 100 gets y = 36, which leaves 4 free pixels between
    // them.
    QPoint origin(button.center().x() - popover->width() / 2, button.top() - 4 - popover->height());
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (origin.y() < area.top())
            origin.setY(button.bottom() + 1 + 4);
        // right() is the last pixel inside the area, hence the + 1: an area of 0..1919 and a width
        // of 308 allow x up to 1612. The inner max keeps the upper bound from falling below the
        // lower one, which std::clamp does not permit.
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - popover->width())));
    }
    popover->move(origin);
    popover->show();
    m_popover = popover;
    return popover;
}

void HelpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance::Kind look = Appearance::of(palette());
    // Half a pixel in, so the 1-pixel outline lies wholly inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(LabelColor::quaternary(palette()), 1));
    QColor fill = Appearance::isDark(look) ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor(Qt::white);
    if (isDown())
        fill = Brand::tileHover(look);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    painter.setPen(LabelColor::secondary(palette()));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("?"));
}
