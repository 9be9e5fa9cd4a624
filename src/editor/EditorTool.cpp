#include "editor/EditorTool.h"

#include "app/look/Brand.h"
#include "app/look/LabelColor.h"
#include "app/look/PixelFont.h"
#include "app/look/SymbolArt.h"
#include "app/look/SymbolIcon.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int padding = 9;
constexpr int spacing = 5;

} // namespace

EditorTool::EditorTool(const QString& symbol, const QString& title, const QString& tip, QWidget* parent)
    : HoverControl(parent)
    , m_symbol(symbol)
{
    setToolTip(tip);
    setAccessibleName(title.isEmpty() ? tip : title);
    if (!title.isEmpty()) {
        m_title = new QLabel(title, this);
        m_title->setFont(PixelFont::make(12.5, QFont::Medium));
        m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setFixedHeight(toolHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sized by its layout, when shown: measuring the title here would load the fonts while the
    // editor is made at launch.
}

void EditorTool::resizeEvent(QResizeEvent*)
{
    if (m_title)
        m_title->setGeometry(padding + symbolSide + spacing, 0, m_title->sizeHint().width(), toolHeight);
}

QString EditorTool::title() const
{
    return m_title ? m_title->text() : QString();
}

void EditorTool::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void EditorTool::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void EditorTool::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    update();
}

QSize EditorTool::sizeHint() const
{
    int width = padding + symbolSide + padding;
    if (m_title)
        width += spacing + m_title->sizeHint().width();
    return {std::max(width, 34), toolHeight};
}

void EditorTool::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity() * (isPressed() && m_active ? 0.75 : 1.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(isHovered() && m_active ? Brand::tileHover() : Brand::tile());
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    const QColor ink = m_on ? Brand::coral() : LabelColor::primary(palette());
    const bool hasSymbol = SymbolIcon::exists(m_symbol);
    const double left = m_title ? padding : (width() - symbolSide) / 2.0;
    if (hasSymbol)
        SymbolArt::draw(
            painter, m_symbol, QRectF(left, (height() - symbolSide) / 2.0, symbolSide, symbolSide), ink, 1.2);
    if (m_title) {
        QPalette colours = m_title->palette();
        // The title fades with the symbol: an inactive tool is dimmed whole.
        QColor titleInk = LabelColor::primary(palette());
        titleInk.setAlphaF(titleInk.alphaF() * float(opacity()));
        colours.setColor(QPalette::WindowText, titleInk);
        m_title->setPalette(colours);
        const int x = hasSymbol ? padding + symbolSide + spacing : padding;
        if (m_title->x() != x)
            m_title->move(x, 0);
    }
}
