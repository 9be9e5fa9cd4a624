#include "shots/LinkPanel.h"

#include "app/controls/DarkPanel.h"

#include "app/rows/ClosureButton.h"
#include "platform/Overlay.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kHeadingPixels = 12;
constexpr int kLinkPixels = 13;
constexpr int kLinkMaxWidth = 340;
constexpr int kRowSpacing = 8;
constexpr int kInsetLeft = 16;
constexpr int kInset = 12;
constexpr int kMinWidth = 460;
constexpr qreal kRadius = 14;
constexpr qreal kPanelOpacity = 0.96;

QLabel* label(const QString& text, int pixels, QFont::Weight weight, QColor colour, QWidget* parent)
{
    auto* created = new QLabel(parent);
    created->setTextFormat(Qt::PlainText);
    QFont font = created->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    created->setFont(font);
    QPalette palette = created->palette();
    palette.setColor(QPalette::WindowText, colour);
    created->setPalette(palette);
    created->setText(text);
    return created;
}

} // namespace

LinkPanel::LinkPanel(const QString& heading, const QList<QUrl>& urls, Actions actions)
    : m_heading(heading)
    , m_urls(urls)
    , m_translucent(Overlay::hasCompositor())
{
    setObjectName(u"LinkBar"_s);
    Overlay::prepare(this, Overlay::Input::Interactive);
    setAttribute(Qt::WA_DeleteOnClose);
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);

    auto* rows = new QVBoxLayout(this);
    rows->setSpacing(kRowSpacing);
    rows->setContentsMargins(kInsetLeft, kInset, kInset, kInset);

    QColor dimmed(Qt::white);
    dimmed.setAlphaF(0.7);
    auto* header = new QHBoxLayout;
    header->addWidget(label(heading, kHeadingPixels, QFont::Medium, dimmed, this));
    header->addStretch(1);
    auto* close = new ClosureButton(u"Закрыть"_s, false, actions.close, this);
    close->setObjectName(u"LinkBarClose"_s);
    close->setFocusPolicy(Qt::NoFocus);
    header->addWidget(close);
    rows->addLayout(header);

    for (const QUrl& url : urls) {
        auto* row = new QHBoxLayout;
        const QString address = url.toString(QUrl::FullyEncoded);
        QLabel* shown = label(address, kLinkPixels, QFont::Normal, Qt::white, this);
        shown->setObjectName(u"LinkBarLink"_s);
        shown->setText(QFontMetrics(shown->font()).elidedText(address, Qt::ElideMiddle, kLinkMaxWidth));
        shown->setToolTip(address);
        shown->setMaximumWidth(kLinkMaxWidth);
        row->addWidget(shown);
        row->addStretch(1);
        auto* copy = new ClosureButton(
            u"Копировать"_s, false, [copy = actions.copy, url] { copy(url); }, this);
        copy->setObjectName(u"LinkBarCopy"_s);
        auto* open = new ClosureButton(
            u"Открыть"_s, false, [open = actions.open, url] { open(url); }, this);
        open->setObjectName(u"LinkBarOpen"_s);
        for (ClosureButton* button : {copy, open}) {
            button->setFocusPolicy(Qt::NoFocus);
            row->addWidget(button);
        }
        rows->addLayout(row);
    }
    setMinimumWidth(kMinWidth);
    adjustSize();
    DarkPanel::fitMask(this, kRadius, m_translucent);
}

void LinkPanel::paintEvent(QPaintEvent*)
{
    DarkPanel::paint(this, kRadius, kPanelOpacity, m_translucent);
}
