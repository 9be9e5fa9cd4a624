#include "record-ui/MicPicker.h"

#include "app/look/PixelFont.h"
#include "app/look/SymbolArt.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/ScreenLayout.h"
#include "platform/ShownPlace.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

QFont nameFont(bool compact)
{
    return PixelFont::make(compact ? 10 : 12, QFont::Medium);
}

} // namespace

MicPicker::MicPicker(bool compact, bool turnsOnMic, QWidget* parent)
    : HoverControl(parent)
    , m_compact(compact)
    , m_turnsOnMic(turnsOnMic)
{
    setAccessibleRole(QAccessible::ButtonMenu);
    setFixedHeight(compact ? compactHeight : fullHeight);
    QPointer<MicPicker> self(this);
    onClick = [self] {
        if (self)
            self->openMenu();
    };
    // The microphones and the system's default input are told by the sound server a moment after
    // the first ask, and again whenever a microphone comes or goes or the user changes the default.
    connect(&AudioInputs::inputsWatch(), &AudioInputs::InputsWatch::changed, this, &MicPicker::refresh);
    refresh();
}

MicPicker::~MicPicker() = default;

std::optional<AudioInput> MicPicker::device() const
{
    const QString saved = PrefStore::shared().string(QString::fromLatin1(PrefKey::recMicDevice));
    if (!saved.isEmpty()) {
        for (const AudioInput& input : inputs()) {
            if (input.id == saved)
                return input;
        }
    }
    return defaultInput();
}

void MicPicker::refresh()
{
    const std::optional<AudioInput> chosen = device();
    m_name = chosen ? chosen->name : QStringLiteral("Микрофон не найден");
    const bool dimmed = m_turnsOnMic && !PrefStore::shared().boolValue(QString::fromLatin1(PrefKey::mic));
    m_opacity = dimmed ? 0.6 : 0.95;
    setToolTip(QStringLiteral("Микрофон для записи: ") + m_name + QStringLiteral(". Нажмите, чтобы выбрать другой"));
    setAccessibleName(QStringLiteral("Микрофон для записи"));
    setAccessibleDescription(m_name);
    update();
}

std::unique_ptr<QMenu> MicPicker::menu()
{
    auto menu = std::make_unique<QMenu>();
    QAction* heading = menu->addAction(QStringLiteral("Микрофон для записи"));
    heading->setEnabled(false);

    const QList<AudioInput> mics = inputs();
    const QString saved = PrefStore::shared().string(QString::fromLatin1(PrefKey::recMicDevice));
    QString selected;
    for (const AudioInput& mic : mics) {
        if (mic.id == saved)
            selected = saved;
    }

    QList<std::pair<QString, QString>> entries; // title, identifier
    const std::optional<AudioInput> fallback = defaultInput();
    entries.append({fallback ? QStringLiteral("Системный по умолчанию (") + fallback->name + QLatin1Char(')')
                             : QStringLiteral("Системный по умолчанию"),
        QString()});
    for (const AudioInput& mic : mics)
        entries.append({mic.name, mic.id});

    QPointer<MicPicker> self(this);
    for (const auto& [title, id] : entries) {
        QAction* item = menu->addAction(title);
        item->setData(id);
        item->setCheckable(true);
        item->setChecked(id == selected);
        connect(item, &QAction::triggered, this, [self, id] {
            if (self)
                self->pick(id);
        });
    }
    if (mics.isEmpty())
        menu->addAction(QStringLiteral("Микрофоны не найдены — подключите микрофон"))->setEnabled(false);
    return menu;
}

void MicPicker::openMenu()
{
    m_open = menu();
    m_open->popup(menuPlace(m_open->sizeHint()));
}

QPoint MicPicker::menuPlace(QSize size) const
{
    // 4 pt below the field, its left edges in line; where the screen ends first (a bar at the
    // bottom of the screen), 4 pt above it instead, so the list never covers the field.
    const int gap = 4;
    const ScreenLayout layout = ScreenLayout::current();
    // Where the server shows the bar, not where Qt last heard it was: a bar placed just before
    // it came up may still count as standing at the screen's corner.
    const std::optional<QPoint> shown = ShownPlace::rootTopLeft(window());
    const QPoint windowAt = shown && !layout.isEmpty()
        ? layout.qtFromRootPixels(QRect(*shown, QSize(1, 1))).topLeft().toPoint()
        : window()->mapToGlobal(QPoint(0, 0));
    const QRect field(windowAt + mapTo(window(), QPoint(0, 0)), this->size());
    QPoint at(field.left(), field.bottom() + 1 + gap);
    qsizetype where = layout.screenAtPointer(field.center());
    if (where < 0)
        where = layout.screenAtPointer(windowAt);
    if (where >= 0) {
        const QRect area = layout.screens().at(where).available;
        if (at.y() + size.height() > area.bottom() + 1 && field.top() - gap - size.height() >= area.top())
            at.setY(field.top() - gap - size.height());
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    }
    return at;
}

void MicPicker::pick(const QString& id)
{
    PrefStore::shared().set(QString::fromLatin1(PrefKey::recMicDevice), id);
    if (m_turnsOnMic)
        PrefStore::shared().set(QString::fromLatin1(PrefKey::mic), true);
    if (changed)
        changed();
}

void MicPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isPressed() ? 0.75 : 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, isHovered() ? 0.16f : 0.09f));
    p.drawRoundedRect(QRectF(rect()), 10, 10);

    const QColor ink = QColor::fromRgbF(1, 1, 1, static_cast<float>(m_opacity));
    const QFont font = nameFont(m_compact);
    const QFontMetrics metrics(font);
    p.setFont(font);
    p.setPen(ink);
    if (m_compact) {
        const int arrow = 9;
        const double top = (height() - metrics.height() - 2 - arrow) / 2.0;
        const QRectF nameBox(4, top, width() - 8, metrics.height());
        p.drawText(nameBox, Qt::AlignCenter, metrics.elidedText(m_name, Qt::ElideRight, int(nameBox.width())));
        SymbolArt::draw(p, QStringLiteral("chevron.up.chevron.down"),
            QRectF((width() - arrow) / 2.0, nameBox.bottom() + 2, arrow, arrow), ink, 1.3);
        return;
    }
    const int icon = 12;
    const int arrow = 11;
    SymbolArt::draw(p, QStringLiteral("mic"), QRectF(12, (height() - icon) / 2.0, icon, icon), ink, 1.2);
    const double nameLeft = 12 + icon + 8;
    const double nameRight = width() - 12 - arrow - 8;
    const QRectF nameBox(nameLeft, 0, std::max(0.0, nameRight - nameLeft), height());
    p.drawText(
        nameBox, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(m_name, Qt::ElideRight, int(nameBox.width())));
    SymbolArt::draw(p, QStringLiteral("chevron.up.chevron.down"),
        QRectF(width() - 12 - arrow, (height() - arrow) / 2.0, arrow, arrow), ink, 1.3);
}
