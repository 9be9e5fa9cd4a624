#include "record-ui/HudToggle.h"

#include "app/look/Brand.h"
#include "app/look/PixelFont.h"
#include "app/look/SymbolArt.h"
#include "app/prefs/PrefStore.h"
#include "record-ui/LevelSource.h"
#include "record-ui/MeterBars.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int symbolSide = 16;
constexpr int meterGap = 6;
constexpr int rowGap = 4;
constexpr int rowHeight = 20;

QFont titleFont()
{
    return PixelFont::make(11, QFont::Medium);
}

} // namespace

HudToggle::HudToggle(
    const QString& symbol, const QString& title, const QString& key, LevelSource* level, bool compact, QWidget* parent)
    : HoverControl(parent)
    , m_key(key)
    , m_title(title)
    , m_symbol(symbol)
    , m_compact(compact)
    , m_level(level)
{
    setAccessibleRole(QAccessible::CheckBox);
    setAccessibleName(title);
    setFixedHeight(compact ? compactHeight : fullHeight);
    // A full tile is never narrower than its title on one line: the row gives the longer
    // titles ("Звук компьютера") their room and the others share the rest.
    setMinimumWidth(compact ? 68 : qMax(60, QFontMetrics(titleFont()).horizontalAdvance(title) + 8));
    if (m_level) {
        m_meter = new MeterBars(this, m_level->meter());
        m_meter->color = Qt::white;
        m_meter->update();
    }
    QPointer<HudToggle> self(this);
    onClick = [self] {
        if (self)
            self->flip();
    };
    refresh();
}

MeterBars* HudToggle::meter() const
{
    return m_meter;
}

bool HudToggle::isOn() const
{
    return PrefStore::shared().boolValue(m_key);
}

void HudToggle::refresh()
{
    update();
    const bool on = isOn();
    m_foreground = on ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.72f);
    if (m_meter) {
        m_meter->setVisible(on);
        placeMeter();
        m_level->update(on && isVisible());
    }
    setToolTip(m_title + QStringLiteral(": ") + (on ? QStringLiteral("включено") : QStringLiteral("выключено")));
}

void HudToggle::flip()
{
    const bool on = !isOn();
    PrefStore::shared().set(m_key, on);
    update();
    if (changed)
        changed(m_key, on);
}

QColor HudToggle::background() const
{
    if (isOn())
        return isHovered() ? Brand::coral() : Brand::coralDeep();
    return QColor::fromRgbF(1, 1, 1, isHovered() ? 0.14f : 0.07f);
}

int HudToggle::titleLines() const
{
    return QFontMetrics(titleFont()).horizontalAdvance(m_title) > width() - 4 ? 2 : 1;
}

void HudToggle::placeMeter()
{
    if (!m_meter)
        return;
    const int rowWidth = symbolSide + (m_meter->isVisibleTo(this) ? meterGap + MeterBars::widthPt : 0);
    const int contentHeight = rowHeight + (m_compact ? 0 : rowGap + titleLines() * QFontMetrics(titleFont()).height());
    const int left = (width() - rowWidth) / 2;
    const int top = (height() - contentHeight) / 2;
    m_meter->setGeometry(left + symbolSide + meterGap, top, MeterBars::widthPt, MeterBars::heightPt);
}

void HudToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isPressed() ? 0.75 : 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(background());
    p.drawRoundedRect(QRectF(rect()), 12, 12);

    const bool meterShown = m_meter && m_meter->isVisibleTo(this);
    const QFont font = titleFont();
    const int titleHeight = titleLines() * QFontMetrics(font).height();
    const int rowWidth = symbolSide + (meterShown ? meterGap + MeterBars::widthPt : 0);
    const int contentHeight = rowHeight + (m_compact ? 0 : rowGap + titleHeight);
    const double left = (width() - rowWidth) / 2.0;
    const double top = (height() - contentHeight) / 2.0;
    SymbolArt::draw(
        p, m_symbol, QRectF(left, top + (rowHeight - symbolSide) / 2.0, symbolSide, symbolSide), m_foreground, 1.1);
    if (!m_compact) {
        p.setFont(font);
        p.setPen(m_foreground);
        p.drawText(
            QRectF(2, top + rowHeight + rowGap, width() - 4, titleHeight), Qt::AlignCenter | Qt::TextWordWrap, m_title);
    }
}

void HudToggle::resizeEvent(QResizeEvent* event)
{
    HoverControl::resizeEvent(event);
    placeMeter();
}

// The tile's capture follows it into and out of a shown window.
void HudToggle::showEvent(QShowEvent* event)
{
    HoverControl::showEvent(event);
    if (m_meter)
        refresh();
}

void HudToggle::hideEvent(QHideEvent* event)
{
    HoverControl::hideEvent(event);
    if (m_meter)
        m_level->update(false);
}
