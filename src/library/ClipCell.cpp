#include "library/ClipCell.h"

#include "app/look/Brand.h"
#include "app/look/PixelFont.h"
#include "app/look/SymbolArt.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "library/ClipCardText.h"
#include "library/ClipKeys.h"
#include "library/ClipStore.h"
#include "library/ClipText.h"
#include "library/ClipboardWindow.h"
#include "platform/DesktopEntries.h"

#include <QDrag>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Layout in points, y down from the card's top edge.
const QRectF kHead(0, 0, 216, 34);
const QRectF kKind(12, 3, 130, 16);
const QRectF kAge(12, 18, 150, 14);
const QRectF kAppIcon(182, 5, 24, 24);
constexpr double kPinY = 9;
const QRectF kText(12, 42, 192, 122);
const QRectF kLinkTitle(12, 48, 192, 20);
const QRectF kLinkAddress(12, 76, 192, 88);
const QRectF kImage(8, 40, 200, 126);
const QRectF kFilePicture(8, 40, 200, 106);
const QRectF kFileIcon(76, 78, 64, 64);
const QRectF kFileName(10, 150, 196, 16);
const QRectF kSize(12, 177, 120, 14);
// Wider than the numbers need, since the badge names the modifier in letters.
const QRectF kBadge(134, 177, 70, 14);

const QColor kPrimary(255, 255, 255, 235);
const QColor kSecondary(255, 255, 255, 150);
const QColor kTertiary(255, 255, 255, 100);

QColor headColour(ClipItem::Kind kind)
{
    QColor colour;
    switch (kind) {
    case ClipItem::Kind::text:
        colour = QColor(10, 132, 255);
        break;
    case ClipItem::Kind::link:
        colour = QColor(64, 200, 224);
        break;
    case ClipItem::Kind::image:
        colour = QColor(191, 90, 242);
        break;
    case ClipItem::Kind::file:
        colour = QColor(255, 159, 10);
        break;
    }
    colour.setAlphaF(0.28);
    return colour;
}

// Draws `text` wrapped into `box`, at most `maxLines` lines; the last visible line ends in an
// ellipsis when text remains.
void drawWrapped(QPainter& painter, const QRectF& box, QString text, const QFont& font, int maxLines,
    const QColor& colour, Qt::Alignment align = Qt::AlignLeft)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    const QFontMetricsF metrics(font);
    const int fit = std::min(maxLines, int(box.height() / metrics.lineSpacing()));
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    painter.setFont(font);
    painter.setPen(colour);
    layout.beginLayout();
    double y = box.top();
    for (int i = 0; i < fit; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        QString shown = text.mid(line.textStart(), line.textLength());
        if (i == fit - 1 && line.textStart() + line.textLength() < text.size()) {
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            shown = metrics.elidedText(rest, Qt::ElideRight, box.width());
        }
        shown.remove(QChar::LineSeparator);
        painter.drawText(QRectF(box.left(), y, box.width(), metrics.lineSpacing()), align | Qt::AlignTop, shown);
        y += metrics.lineSpacing();
    }
    layout.endLayout();
}

void drawLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& colour,
    Qt::Alignment align = Qt::AlignLeft)
{
    painter.setFont(font);
    painter.setPen(colour);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, align | Qt::AlignVCenter, shown);
}

Qt::KeyboardModifier plainKey()
{
    return PrefStore::shared().intValue(PrefKey::clipPlainMod) == 1 ? Qt::AltModifier : Qt::ShiftModifier;
}

} // namespace

ClipCell::ClipCell(const ClipItem& item, std::optional<int> number, ClipboardWindow* owner, QWidget* parent)
    : StripCell(owner, parent)
    , m_item(item)
    , m_number(number)
{
    setFixedSize(cardWidth, cardHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    m_age = ClipCardText::ago(item.date, QDateTime::currentDateTimeUtc());
    // A text's length is counted once, off the main thread; the card shows it when it comes.
    if (item.kind == ClipItem::Kind::text) {
        if (const std::optional<qsizetype> characters = ClipStore::shared().characters(item))
            m_size = ClipCardText::charactersText(*characters);
    } else {
        m_size = ClipCardText::sizeText(item, item.text);
    }
    if (number)
        m_badge = ClipCardText::badge(*number, PrefStore::shared().intValue(PrefKey::clipQuickMod));
    if (item.app) {
        if (const std::optional<DesktopEntries::Entry> entry = DesktopEntries::byId(*item.app)) {
            m_appIcon = DesktopEntries::iconOf(entry->icon);
            // An entry without a picture of its own may still have one in the theme by its id.
            if (m_appIcon.isNull())
                m_appIcon = QIcon::fromTheme(entry->id);
        }
    }
    switch (item.kind) {
    case ClipItem::Kind::text:
        m_body = ClipText::firstGraphemes(item.text, 600);
        break;
    case ClipItem::Kind::link:
        m_body = ClipCardText::linkTitle(item.text);
        break;
    case ClipItem::Kind::image:
        break;
    case ClipItem::Kind::file:
        m_body = ClipCardText::fileNameLine(item);
        if (!hasPictureArea() && item.files && !item.files->isEmpty()) {
            const QMimeType type = QMimeDatabase().mimeTypeForFile(item.files->first());
            m_fileIcon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        }
        setToolTip(item.files ? item.files->join(QLatin1Char('\n')) : QString());
        break;
    }
    if (const auto cached = ClipboardWindow::thumbs().constFind(item.id); cached != ClipboardWindow::thumbs().cend())
        m_picture = *cached;
}

bool ClipCell::hasPictureArea() const
{
    return ClipCardText::thumbSource(m_item).has_value();
}

void ClipCell::setCharacters(qsizetype characters)
{
    m_size = ClipCardText::charactersText(characters);
    update();
}

void ClipCell::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void ClipCell::drawPicture(QPainter& painter, const QRectF& box) const
{
    if (m_picture.isNull())
        return;
    QSizeF size = m_picture.deviceIndependentSize();
    size.scale(box.size(), Qt::KeepAspectRatio);
    paintPicture(painter, m_picture, QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), box);
}

bool ClipCell::event(QEvent* event)
{
    // The source program's icon names it: the record's program name, shown over the icon only.
    if (event->type() == QEvent::ToolTip && !m_appIcon.isNull()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (kAppIcon.contains(help->pos())) {
            if (m_item.appName && !m_item.appName->isEmpty())
                QToolTip::showText(help->globalPos(), *m_item.appName, this, kAppIcon.toRect());
            else
                QToolTip::hideText();
            return true;
        }
    }
    return StripCell::event(event);
}

void ClipCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(0, 0, cardWidth, cardHeight);
    QPainterPath card;
    card.addRoundedRect(bounds, 12, 12);
    QColor background(128, 128, 128);
    background.setAlphaF(0.13 * 2);
    painter.fillPath(card, background);
    painter.save();
    painter.setClipPath(card);
    painter.fillRect(kHead, headColour(m_item.kind));
    painter.restore();

    // Header.
    drawLine(painter, kKind, ClipCardText::kindTitle(m_item.kind), PixelFont::make(12.5, QFont::DemiBold), kPrimary);
    drawLine(painter, kAge, m_age, PixelFont::make(10.5), kSecondary);
    const bool showsApp = !m_appIcon.isNull();
    if (showsApp)
        m_appIcon.paint(&painter, kAppIcon.toRect());
    if (m_item.pinned)
        SymbolArt::draw(painter, u"pin.fill"_s, QRectF(showsApp ? 162 : 190, kPinY, 16, 16), Brand::coral());

    // Body.
    switch (m_item.kind) {
    case ClipItem::Kind::text:
        drawWrapped(painter, kText, m_body, PixelFont::make(12), 8, kPrimary);
        break;
    case ClipItem::Kind::link:
        drawLine(painter, kLinkTitle, m_body, PixelFont::make(15, QFont::DemiBold), kPrimary);
        drawWrapped(painter, kLinkAddress, m_item.text, PixelFont::make(11), 4, kSecondary);
        break;
    case ClipItem::Kind::image:
        drawPicture(painter, kImage);
        break;
    case ClipItem::Kind::file:
        if (hasPictureArea()) {
            drawPicture(painter, kFilePicture);
        } else if (m_item.files && !m_item.files->isEmpty()) {
            if (!m_fileIcon.isNull())
                m_fileIcon.paint(&painter, kFileIcon.toRect());
            else
                SymbolArt::draw(painter, u"doc"_s, kFileIcon, kSecondary);
        }
        drawLine(painter, kFileName, m_body, PixelFont::make(11.5, QFont::Medium), kPrimary, Qt::AlignHCenter);
        break;
    }

    // Footer.
    drawLine(painter, kSize, m_size, PixelFont::make(10.5), kSecondary);
    if (!m_badge.isEmpty())
        drawLine(painter, kBadge, m_badge, PixelFont::make(10.5, QFont::DemiBold), kTertiary, Qt::AlignRight);

    if (m_selected)
        paintSelection(painter, bounds, 12);
}

void ClipCell::doubleClicked(QMouseEvent* event)
{
    if (auto* strip = static_cast<ClipboardWindow*>(owner()))
        strip->paste(m_item, event->modifiers().testFlag(plainKey()));
}

std::unique_ptr<QMimeData> ClipCell::dragData() const
{
    auto data = std::make_unique<QMimeData>();
    switch (m_item.kind) {
    case ClipItem::Kind::text:
    case ClipItem::Kind::link:
        data->setText(ClipStore::shared().fullText(m_item));
        break;
    case ClipItem::Kind::image:
        data->setUrls({QUrl::fromLocalFile(ClipStore::file(m_item.id, u"png"_s))});
        break;
    case ClipItem::Kind::file: {
        QList<QUrl> urls;
        for (const QString& path : m_item.files.value_or(QStringList()))
            urls << QUrl::fromLocalFile(path);
        if (urls.isEmpty())
            return nullptr;
        data->setUrls(urls);
        break;
    }
    }
    return data;
}

QPixmap ClipCell::dragImage(int items) const
{
    const QPixmap snapshot = const_cast<ClipCell*>(this)->grab();
    const int spread = 4 * (items - 1);
    QPixmap image(QSize(cardWidth + spread, cardHeight + spread) * snapshot.devicePixelRatio());
    image.setDevicePixelRatio(snapshot.devicePixelRatio());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The items after the first follow it, 4 points further right and down each.
    for (int i = items - 1; i >= 1; --i) {
        const QRectF behind(4 * i, 4 * i, cardWidth, cardHeight);
        painter.setPen(QPen(QColor(255, 255, 255, 120), 1));
        painter.setBrush(QColor(60, 60, 60, 200));
        painter.drawRoundedRect(behind.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    painter.drawPixmap(0, 0, snapshot);
    return image;
}

void ClipCell::dressDrag(QDrag& drag, const QMimeData& data)
{
    const int items = m_item.kind == ClipItem::Kind::file ? int(data.urls().size()) : 1;
    drag.setPixmap(dragImage(items));
    drag.setHotSpot(mapFromGlobal(QCursor::pos()));
}
