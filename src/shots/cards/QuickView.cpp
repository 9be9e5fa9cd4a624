#include "shots/cards/QuickView.h"

#include "app/controls/HudIcon.h"
#include "app/hotkeys/KeyCombo.h"
#include "app/look/Brand.h"
#include "app/look/PixelFont.h"
#include "app/look/SymbolArt.h"
#include "shots/cards/QuickCard.h"
#include "shots/cards/QuickKeys.h"
#include "shots/cards/QuickPanel.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBarHeight = 4;
constexpr int kBadgeInset = 8;

// Dark overlay that paints its own translucent fill (a plain widget would need a style sheet).
class Shade : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath face;
        face.addRoundedRect(QRectF(rect()), QuickPanel::radius, QuickPanel::radius);
        painter.fillPath(face, QColor(0, 0, 0, 140));
    }
};

} // namespace

QuickView::QuickView(QuickCard* card, const QImage& picture, QWidget* parent)
    : QWidget(parent)
    , m_card(card)
    , m_picture(picture)
{
    setObjectName(QStringLiteral("QuickView"));
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void QuickView::addControls(const QList<Button>& buttons, std::function<void()> close)
{
    m_controls = new Shade(this);
    m_controls->setObjectName(QStringLiteral("QuickControls"));
    m_controls->hide();

    m_row = new QWidget(m_controls);
    auto* layout = new QHBoxLayout(m_row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_caption = new QLabel(m_controls);
    m_caption->setObjectName(QStringLiteral("QuickCaption"));
    m_caption->setFont(PixelFont::make(11, QFont::Medium));
    m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_caption->setPalette(palette);
    auto* shadow = new QGraphicsDropShadowEffect(m_caption);
    shadow->setColor(QColor(0, 0, 0, 204));
    shadow->setBlurRadius(3);
    shadow->setOffset(0, 0);
    m_caption->setGraphicsEffect(shadow);

    for (const Button& button : buttons) {
        auto* icon = new HudIcon(button.symbol, button.tooltip, false, m_row);
        layout->addWidget(icon);
        icon->onClick = button.action;
        const QString text = QuickKeys::caption(button.tooltip);
        icon->onHover = [this, text](bool inside) {
            if (inside)
                m_caption->setText(text);
            else if (m_caption->text() == text)
                m_caption->clear();
            placeControls();
        };
        m_buttons.append(icon);
    }
    m_close = new HudIcon(QStringLiteral("xmark"), QStringLiteral("Закрыть"), true, m_controls);
    m_close->onClick = std::move(close);
    placeControls();
}

void QuickView::setBadge(const QString& text)
{
    m_badge = text;
    update();
}

QString QuickView::caption() const
{
    return m_caption ? m_caption->text() : QString();
}

void QuickView::placeControls()
{
    if (!m_controls)
        return;
    m_controls->setGeometry(rect());
    m_row->adjustSize();
    const QSize row = m_row->sizeHint();
    const int rowTop = height() / 2 - 4 - row.height() / 2;
    m_row->setGeometry((width() - row.width()) / 2, rowTop, row.width(), row.height());
    const int captionWidth = std::max(0, width() - 12);
    const QFontMetrics metrics(m_caption->font());
    const QString shown = metrics.elidedText(m_caption->text(), Qt::ElideRight, captionWidth);
    const int textWidth = std::min(captionWidth, metrics.horizontalAdvance(shown) + 8);
    m_caption->setGeometry((width() - textWidth) / 2, rowTop + row.height() + 2, textWidth, metrics.height() + 4);
    m_close->move(4, 4);
}

void QuickView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()), QuickPanel::radius, QuickPanel::radius);
    painter.fillPath(face, QColor(31, 31, 31));
    painter.setClipPath(face);
    if (!m_picture.isNull()) {
        // Aspect fill: the picture covers the card, cropped evenly on the long side.
        const QSizeF scaled = QSizeF(m_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(
            (width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
        painter.drawImage(target, m_picture);
    }
    if (!m_badge.isEmpty()) {
        const QFont font = PixelFont::make(11, QFont::DemiBold);
        const QFontMetrics metrics(font);
        const int textWidth = metrics.horizontalAdvance(m_badge);
        const int w = 7 + 9 + 4 + textWidth + 8;
        const int h = 3 + std::max(metrics.height(), 9) + 3;
        const QRectF badge(width() - kBadgeInset - w, height() - kBadgeInset - h, w, h);
        QPainterPath pill;
        pill.addRoundedRect(badge, 9, 9);
        painter.fillPath(pill, QColor(0, 0, 0, 153));
        SymbolArt::draw(painter, QStringLiteral("play.fill"), QRectF(badge.left() + 7, badge.center().y() - 4.5, 9, 9),
            Qt::white, 1.4);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(badge.left() + 7 + 9 + 4, badge.top(), textWidth + 1, badge.height()),
            Qt::AlignVCenter | Qt::AlignLeft, m_badge);
    }
    if (m_card && !m_card->notice().isEmpty()) {
        const QFont font = PixelFont::make(12, QFont::DemiBold);
        const QFontMetrics metrics(font);
        const QRectF strip(0, height() - metrics.height() - 12, width(), metrics.height() + 12);
        painter.fillRect(strip, QColor(0, 0, 0, 178));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(strip, Qt::AlignCenter, metrics.elidedText(m_card->notice(), Qt::ElideRight, width() - 12));
    }
    if (m_card && m_card->progress()) {
        const double share = std::clamp(*m_card->progress(), 0.0, 1.0);
        painter.fillRect(QRectF(0, height() - kBarHeight, width() * share, kBarHeight), Brand::coral());
    }
    painter.setClipping(false);
    painter.setPen(QPen(QColor(255, 255, 255, 56), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), QuickPanel::radius, QuickPanel::radius);
}

void QuickView::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    if (m_controls)
        m_controls->setVisible(hovered);
    if (m_card)
        m_card->setHovered(hovered);
}

void QuickView::syncHover()
{
    setHovered(isVisible() && rect().contains(mapFromGlobal(QCursor::pos())));
}

void QuickView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void QuickView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Moving onto a button inside the card is no leave; only leaving the card's area is.
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        setHovered(false);
}

void QuickView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_downAt = event->position().toPoint();
    event->accept();
}

void QuickView::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(true);
    if (!m_downAt || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint moved = event->position().toPoint() - *m_downAt;
    if (std::hypot(moved.x(), moved.y()) <= dragDistance)
        return;
    m_downAt.reset();
    if (m_card)
        m_card->beginDrag();
}

void QuickView::mouseReleaseEvent(QMouseEvent* event)
{
    m_downAt.reset();
    event->accept();
    // A double click acts when its second press is let go, as a click does.
    const bool secondClick = m_secondPress;
    m_secondPress = false;
    if (secondClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_card)
        m_card->open();
}

void QuickView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_downAt.reset();
    event->accept();
    m_secondPress = event->button() == Qt::LeftButton;
}

void QuickView::keyPressEvent(QKeyEvent* event)
{
    const std::optional<KeyCombo> combo = KeyCombo::fromEvent(*event);
    if (combo && m_card && m_card->perform(combo->keyCode, combo->modifiers))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void QuickView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeControls();
}
