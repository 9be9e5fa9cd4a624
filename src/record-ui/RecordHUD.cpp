/*
 * Builds the panel shown before a recording, places it on the desktop and turns its buttons and
 * keys into callbacks. show() resolves the target to a rectangle, builds one of two layouts
 * according to a preference, and installs an application-wide key filter that close() takes away
 * again. The target in m_target is the shared state: dragging the frame and typing a size both
 * change it, and start() hands out a copy. The switches keep their values in PrefStore, so a
 * change is written there first and the controls are then refreshed from it. Controls belong to
 * the panel's widget tree, and the object keeps guarded pointers to those it updates later.
 */
#include "record-ui/RecordHUD.h"

#include "app/controls/HudIcon.h"
#include "app/look/PixelFont.h"
#include "app/prefs/GeometryString.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "platform/KeyMap.h"
#include "platform/Overlay.h"
#include "platform/ScreenGrabber.h"
#include "platform/WindowActivation.h"
#include "record-ui/HudAction.h"
#include "record-ui/HudPanel.h"
#include "record-ui/HudPlacement.h"
#include "record-ui/HudToggle.h"
#include "record-ui/LevelSource.h"
#include "record-ui/MicPicker.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int fullWidth = 348;
constexpr int compactWidth = 84;
// The strip's width less the 8 pt margins of its card on both sides: 84 - 2 * 8 = 68.
constexpr int compactItemWidth = 68;

// Key positions (US layout) the panel answers.
constexpr std::uint32_t returnKey = 36;
constexpr std::uint32_t enterKey = 76;
constexpr std::uint32_t escapeKey = 53;

const QColor secondaryInk = QColor::fromRgbF(1, 1, 1, 0.55f);

// Pairs the frame of each screen with its usable part, both in desktop coordinates. The list keeps
// the order of layout.screens(), and makeIcons() relies on that when it uses an index found here
// to look up a screen's name.
QList<HudPlacement::Screen> placementScreens(const ScreenLayout& layout)
{
    QList<HudPlacement::Screen> screens;
    for (qsizetype i = 0; i < layout.screens().size(); ++i) {
        const ScreenInfo& info = layout.screens().at(i);
        // A screen that reports no valid usable area counts as usable over its whole frame.
        const QRect available = info.available.isValid() ? info.available : info.frame;
        screens.append({layout.desktopFrame(i), layout.desktopFromCapture(layout.captureFromQt(QRectF(available)))});
    }
    return screens;
}

// Goes through capture coordinates, whose zero point is the top left of the first screen. With
// that screen at (100, 0) in Qt, the capture point (10, 20) becomes (110, 20). With no screens
// nothing is shifted.
QRectF qtFromDesktop(const QRectF& desktop, const ScreenLayout& layout)
{
    const QPointF origin = layout.isEmpty() ? QPointF() : QPointF(layout.screens().first().frame.topLeft());
    return layout.captureFromDesktop(desktop).translated(origin);
}

// The default for windowFrame: takes a snapshot of the desktop and looks the window up by id. None
// means that the snapshot failed or the window is not in it.
std::optional<QRectF> frameFromGrabber(quint32 window)
{
    const SnapshotResult snapshot = ScreenGrabber::shared().snapshot(SnapshotScope {});
    if (!std::holds_alternative<DesktopSnapshot>(snapshot))
        return std::nullopt;
    for (const WindowRecord& record : std::get<DesktopSnapshot>(snapshot).windows) {
        if (record.id == window) {
            const ScreenLayout layout = ScreenLayout::current();
            // The record's frame is in root pixels, so it takes two steps to reach desktop points.
            return layout.desktopFromCapture(layout.captureFromRootPixels(record.frame));
        }
    }
    return std::nullopt;
}

// The corner stored by rememberTopLeft(), in desktop coordinates. None while nothing has been
// stored, which show() passes on to the placement as it is.
std::optional<QPointF> savedTopLeft()
{
    const QString text = PrefStore::shared().string(QString::fromLatin1(PrefKey::recHudTopLeft));
    if (text.isEmpty())
        return std::nullopt;
    return GeometryString::toPoint(text);
}

// The key's position, by its X keycode where the event carries one (so any layout works), else
// by the Qt key of a US layout.
std::optional<std::uint32_t> positionOf(const QKeyEvent& key)
{
    // Once the event carries a keycode its answer is final: a keycode that maps to nothing does
    // not fall back to the Qt key.
    if (key.nativeScanCode() != 0)
        return KeyMap::fromXKeycode(key.nativeScanCode());
    return KeyMap::fromQtKey(key.key());
}

// The faint rounded plate behind one size field of the full layout. The field itself has a
// transparent base, so this plate is its visible background.
class SizeBox : public QWidget {
public:
    explicit SizeBox(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(66, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.13f));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// Puts the items side by side in a holder without margins, so the distances are those of `spacing`
// alone. Adding them to the layout makes the holder their parent.
QWidget* row(QWidget* parent, const QList<QWidget*>& items, int spacing)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items)
        layout->addWidget(item);
    return holder;
}

// A callback of a control that runs `action` on the panel's owner while it still exists.
template <typename F>
std::function<void()> weakly(RecordHUD* owner, F action)
{
    // The pointer is checked when the control fires, not when the callback is made.
    QPointer<RecordHUD> self(owner);
    return [self, action] {
        if (self)
            action(self.data());
    };
}

} // namespace

RecordHUD::RecordHUD()
    : screens(&ScreenLayout::current)
    , windowFrame(&frameFromGrabber)
    , hasCompositor(&Overlay::hasCompositor)
    , inputs(&AudioInputs::all)
    , defaultInput(&AudioInputs::systemDefault)
{
    // A microphone come or gone, or a new default input: the field names the one to be recorded and
    // the level follows it.
    connect(&AudioInputs::inputsWatch(), &AudioInputs::InputsWatch::changed, this, [this] {
        // With no panel there is nothing to refresh; the next show() builds its controls anew.
        if (m_panel)
            refreshAll();
    });
}

RecordHUD::~RecordHUD()
{
    // Its owner is going too.
    onShown = nullptr;
    // Stops the level and removes the key filter, silently now that onShown is empty. A level
    // source that is still set must therefore be alive at this point.
    close();
}

HudPanel* RecordHUD::panel() const
{
    return m_panel.get();
}

// Null unless the full layout is open, and so is heightField().
QLineEdit* RecordHUD::widthField() const
{
    return m_widthField;
}

QLineEdit* RecordHUD::heightField() const
{
    return m_heightField;
}

// Null unless the narrow strip is open.
QLabel* RecordHUD::compactSize() const
{
    return m_compactSize;
}

MicPicker* RecordHUD::micPicker() const
{
    return m_micPicker;
}

QList<HudToggle*> RecordHUD::toggles() const
{
    QList<HudToggle*> list;
    for (const QPointer<HudToggle>& toggle : m_toggles) {
        if (toggle)
            list.append(toggle);
    }
    return list;
}

// Finds the live frame of a window or a screen and lets HudPlacement combine it with the target.
// An area is passed on without a frame, and so are a vanished window and a screen name that no
// longer matches.
std::optional<QRectF> RecordHUD::rectOf(const RecordTarget& target) const
{
    std::optional<QRectF> frame;
    if (target.kind == RecordTarget::Kind::window && windowFrame) {
        frame = windowFrame(target.window);
    } else if (target.kind == RecordTarget::Kind::screen) {
        const ScreenLayout layout = screens();
        for (qsizetype i = 0; i < layout.screens().size(); ++i) {
            if (layout.screens().at(i).name == target.screen)
                frame = layout.desktopFrame(i);
        }
    }
    return HudPlacement::rectOf(target, frame);
}

void RecordHUD::show(const RecordTarget& target)
{
    close();
    m_target = target;
    // When the rectangle is unknown the panel still opens, with an empty rectangle for its sizes
    // and its placement.
    const std::optional<QRectF> known = rectOf(target);
    const QRectF rect = known.value_or(QRectF());
    // A whole screen gets no frame around it, and a target whose rectangle is unknown has nowhere
    // to draw one. The call is made in these cases too, so that a frame left from an earlier
    // target is hidden.
    if (onFrame) {
        if (target.kind == RecordTarget::Kind::screen || !known)
            onFrame(std::nullopt);
        else
            onFrame(rect);
    }

    const bool translucent = hasCompositor();
    auto panel = std::make_unique<HudPanel>(translucent);
    const bool compact = PrefStore::shared().boolValue(QString::fromLatin1(PrefKey::recHudCompact));
    const int width = compact ? compactWidth : fullWidth;
    auto* stack = new QVBoxLayout(panel.get());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    if (compact) {
        stack->addWidget(compactCard(target, rect, translucent));
    } else {
        stack->addWidget(controlsCard(target, rect, translucent));
        stack->addWidget(actionsCard(translucent));
    }
    // The width is fixed before adjustSize(), so the height is worked out for that width. The
    // placement below needs the final size.
    panel->setFixedWidth(width);
    panel->adjustSize();
    const QSizeF size = panel->size();

    const ScreenLayout layout = screens();
    const QPointF origin = HudPlacement::place(size, rect, savedTopLeft(), placementScreens(layout));
    // The whole rectangle is converted, not just its origin. On the desktop y points up, so the
    // origin is the lower left corner, while move() wants the upper left one.
    panel->move(qtFromDesktop(QRectF(origin, size), layout).topLeft().toPoint());
    panel->fitMask();

    panel->onDragged = weakly(this, [](RecordHUD* self) { self->rememberTopLeft(); });
    // Undoes the lowering done by the settings icon. The switches are read again because the
    // preferences may have changed while another window was in front.
    panel->onActivated = weakly(this, [](RecordHUD* self) {
        if (!self->m_panel)
            return;
        self->m_panel->setLowered(false);
        self->refreshAll();
    });
    // Closed by the window manager, it goes the way Escape takes it: everything of the panel
    // leaves the screen.
    panel->onCloseAsked = weakly(this, [](RecordHUD* self) { self->cancelTapped(); });
    m_panel = std::move(panel);
    // The filter sits on the application because key events go to whichever child has the focus,
    // not to the panel. handleKey() then drops those of other windows. The flag pairs each install
    // with one removal in close().
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    m_panel->setFocus();
    m_panel->show();
    WindowActivation::request(m_panel.get());
    if (onShown)
        onShown(true);
    // No size field is being edited when the panel shows, whatever took the focus meanwhile.
    QPointer<HudPanel> weak(m_panel.get());
    // Runs on the next turn of the event loop, after the focus changes of showing. The panel is
    // the timer's context object, so closing it first cancels the call.
    QTimer::singleShot(0, m_panel.get(), [weak] {
        if (weak)
            weak->setFocus();
    });
}

void RecordHUD::close()
{
    // Stopped before the panel is destroyed, since the microphone tile was built with this source.
    if (m_level)
        m_level->stop();
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    // Noted before the reset, so that closing an already closed panel does not report
    // onShown(false). show() calls close() every time and depends on this.
    const bool wasShown = m_panel != nullptr;
    // Deletes the panel with all its child widgets. m_target is left alone, which lets
    // switchLayout() open the same target again.
    m_panel.reset();
    m_widthField = nullptr;
    m_heightField = nullptr;
    m_compactSize = nullptr;
    m_micPicker = nullptr;
    m_toggles.clear();
    if (wasShown && onShown)
        onShown(false);
}

void RecordHUD::refreshAll()
{
    for (HudToggle* toggle : toggles())
        toggle->refresh();
    if (m_micPicker)
        m_micPicker->refresh();
}

// Stores the upper left corner in desktop coordinates, the form in which savedTopLeft() returns it
// to show().
void RecordHUD::rememberTopLeft()
{
    if (!m_panel)
        return;
    const ScreenLayout layout = screens();
    const QPointF topLeft = layout.desktopFromQt(QPointF(m_panel->frameGeometry().topLeft()));
    PrefStore::shared().set(QString::fromLatin1(PrefKey::recHudTopLeft), GeometryString::fromPoint(topLeft));
}

// The order matters: commit a typed size, copy the target, close, then report. Without a target
// nothing happens and onStart is not called.
void RecordHUD::start(bool toEditor)
{
    if (!m_target)
        return;
    // A button can be clicked while a size field still has the focus. Without this the recording
    // would start with the size from before the typing.
    endEditing();
    const RecordTarget chosen = *m_target;
    close();
    if (onStart)
        onStart(chosen, toEditor);
}

// Hides the frame only if a panel was open, but reports onCancel either way. close() does not
// touch the frame, so it has to be hidden here.
void RecordHUD::cancelTapped()
{
    if (m_panel) {
        close();
        if (onFrame)
            onFrame(std::nullopt);
    }
    if (onCancel)
        onCancel();
}

// The preference is flipped even when there is no target yet; the next show() then uses the new
// layout.
void RecordHUD::switchLayout()
{
    const QString key = QString::fromLatin1(PrefKey::recHudCompact);
    PrefStore::shared().set(key, !PrefStore::shared().boolValue(key));
    if (!m_target)
        return;
    // Only a position that was saved before is saved again. A panel that was never dragged stays
    // unsaved, so its new layout is placed automatically.
    if (savedTopLeft() && m_panel)
        rememberTopLeft();
    show(*m_target);
}

// An area takes the new rectangle as it is, while a window target keeps its window and stores a
// crop relative to it. If the window is gone the crop stays as it was, though the new size is
// still shown. onFrame is not called, since the change came from the frame.
void RecordHUD::resized(const QRectF& frame)
{
    if (!m_target || m_target->kind == RecordTarget::Kind::screen)
        return;
    if (m_target->kind == RecordTarget::Kind::area) {
        m_target->rect = frame;
    } else {
        const std::optional<QRectF> window = windowFrame ? windowFrame(m_target->window) : std::nullopt;
        if (window)
            m_target->crop = HudPlacement::cropFor(frame, *window);
    }
    showSize(frame);
}

// Updates whichever layout is open. setText() does not emit editingFinished, so this does not run
// sizeEdited() and send the frame back.
void RecordHUD::showSize(const QRectF& rect)
{
    const QString w = HudPlacement::sideText(rect.width());
    const QString h = HudPlacement::sideText(rect.height());
    if (m_widthField)
        m_widthField->setText(w);
    if (m_heightField)
        m_heightField->setText(h);
    if (m_compactSize)
        m_compactSize->setText(w + QStringLiteral("\n×\n") + h);
}

// Commits the typed width and height to an area target. It runs when a field finishes editing and
// again from endEditing(), so a repeat without a new value must have no effect.
void RecordHUD::sizeEdited()
{
    if (!m_target || m_target->kind != RecordTarget::Kind::area || !m_widthField || !m_heightField)
        return;
    const QRectF area = m_target->rect;
    const QList<HudPlacement::Screen> list = placementScreens(screens());
    // If the area belongs to no screen the edit is dropped and the fields keep their text.
    const qsizetype index = HudPlacement::screenFor(area, list);
    if (index < 0)
        return;
    const QRectF next = HudPlacement::typedArea(area, m_widthField->text(), m_heightField->text(), list[index].frame);
    // Written back before the comparison, so the fields show the size in force even when the typed
    // text changed nothing.
    m_widthField->setText(HudPlacement::sideText(next.width()));
    m_heightField->setText(HudPlacement::sideText(next.height()));
    // Stops here when the rectangle is the same, so a repeated commit does not call onFrame twice.
    if (next == area)
        return;
    m_target->rect = next;
    if (onFrame)
        onFrame(next);
}

// True only for a writable field inside this panel. The sizes of windows and screens are
// read-only, so with those targets Return starts at once.
bool RecordHUD::isEditing() const
{
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return field && !field->isReadOnly() && m_panel && field->window() == m_panel.get();
}

void RecordHUD::endEditing()
{
    if (!m_panel || !isEditing())
        return;
    // Taking the focus away can already commit the text through editingFinished. The direct call
    // below covers the case where it does not, and does no harm where it does.
    m_panel->setFocus();
    sizeEdited();
}

// Sees the events of the whole application. Returning true swallows a key before its widget gets
// it.
bool RecordHUD::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        return handleKey(watched, static_cast<QKeyEvent*>(event));
    return false;
}

bool RecordHUD::handleKey(QObject* watched, QKeyEvent* key)
{
    // The native window object receives key events too. Only those sent to a widget count, so one
    // press is not handled twice.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!m_panel || !widget || widget->window() != m_panel.get())
        return false;
    const std::optional<std::uint32_t> position = positionOf(*key);
    if (!position)
        return false;
    // While a size is being typed the key only commits it: the first Return ends the editing and
    // the second one starts.
    if (*position == returnKey || *position == enterKey) {
        if (isEditing())
            endEditing();
        else
            start(key->modifiers().testFlag(Qt::AltModifier));
        // start() may have deleted the panel and the watched widget with it. True keeps the event
        // from travelling on to them.
        return true;
    }
    if (*position == escapeKey) {
        if (isEditing())
            endEditing();
        else
            cancelTapped();
        return true;
    }
    return false;
}

// Builds the four switches without a parent; the card that lays them out takes them over.
// m_toggles keeps guarded pointers so that refreshAll() can reach them.
QList<HudToggle*> RecordHUD::makeToggles(bool compact)
{
    struct Tile {
        const char* symbol;
        const char* title;
        const char* key;
        bool meter;
    };
    // The microphone must stay first: compactCard() takes tiles[0] for it and puts the picker
    // right below. `meter` marks the tile that is given the level source.
    static const Tile tiles[] = {
        {"mic.fill", "Микрофон", PrefKey::mic, true},
        {"speaker.wave.2.fill", "Звук компьютера", PrefKey::sound, false},
        {"cursorarrow", "Курсор", PrefKey::recCursor, false},
        {"cursorarrow.click.2", "Клики", PrefKey::recClicks, false},
    };
    QList<HudToggle*> made;
    m_toggles.clear();
    for (const Tile& tile : tiles) {
        // The titles are Cyrillic and need UTF-8, while symbols and keys are plain ASCII.
        auto* toggle = new HudToggle(QString::fromLatin1(tile.symbol), QString::fromUtf8(tile.title),
            QString::fromLatin1(tile.key), tile.meter ? m_level : nullptr, compact);
        QPointer<RecordHUD> self(this);
        // Keeps clicks from being on without the cursor. From both off, turning clicks on turns
        // both on; turning the cursor off then turns both off. Turning clicks off leaves the
        // cursor as it is.
        toggle->changed = [self](const QString& key, bool on) {
            if (!self)
                return;
            // Clicks are shown only together with the cursor.
            if (key == QLatin1String(PrefKey::recClicks) && on)
                PrefStore::shared().set(QString::fromLatin1(PrefKey::recCursor), true);
            if (key == QLatin1String(PrefKey::recCursor) && !on)
                PrefStore::shared().set(QString::fromLatin1(PrefKey::recClicks), false);
            // The other switch of the pair may have changed in the preferences only, so all of
            // them are read again.
            self->refreshAll();
            if (self->onShown)
                self->onShown(true);
        };
        made.append(toggle);
        m_toggles.append(toggle);
    }
    return made;
}

MicPicker* RecordHUD::makeMicPicker(bool compact)
{
    auto* picker = new MicPicker(compact, true);
    // The sources are set before the first refresh(), and `changed` after it, so that building the
    // picker does not refresh the other controls.
    picker->inputs = inputs;
    picker->defaultInput = defaultInput;
    picker->refresh();
    picker->changed = weakly(this, [](RecordHUD* self) { self->refreshAll(); });
    m_micPicker = picker;
    return picker;
}

QLineEdit* RecordHUD::sizeField(double length, bool editable)
{
    auto* field = new QLineEdit(HudPlacement::sideText(length));
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    QFont font = PixelFont::make(15, QFont::Medium);
    font.setStyleHint(QFont::Monospace);
    field->setFont(font);
    field->setReadOnly(!editable);
    // A writable field takes the focus by click but not by Tab, so typing begins only when the
    // user asks for it. A read-only one takes none.
    field->setFocusPolicy(editable ? Qt::ClickFocus : Qt::NoFocus);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, editable ? QColor(Qt::white) : secondaryInk);
    field->setPalette(palette);
    field->setToolTip(editable ? QStringLiteral("Размер области в точках — можно ввести точное значение")
                               : QStringLiteral("Размер записи"));
    // Only a writable field is connected, as a read-only one has nothing to commit.
    if (editable)
        connect(field, &QLineEdit::editingFinished, this, &RecordHUD::sizeEdited);
    return field;
}

QWidget* RecordHUD::sizeBox(QLineEdit* field)
{
    auto* box = new SizeBox;
    auto* layout = new QHBoxLayout(box);
    // Leaves the field 66 - 2 * 4 = 58 pt of the plate's width.
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(field, 0, Qt::AlignVCenter);
    return box;
}

// Makes the icons in the order the strip shows them; the full layout picks them by object name
// instead, so both matter. The pin and the whole-screen icon are left out for a screen target,
// which leaves three icons of five.
QList<HudIcon*> RecordHUD::makeIcons(const RecordTarget& target, const QRectF& rect)
{
    const bool framed = target.kind != RecordTarget::Kind::screen;
    const bool compact = PrefStore::shared().boolValue(QString::fromLatin1(PrefKey::recHudCompact));
    QList<HudIcon*> icons;

    if (framed) {
        auto* pin = new HudIcon(QStringLiteral("pin"), QString(), false);
        pin->setObjectName(QStringLiteral("hudPin"));
        // Draws the icon from the stored preference, once now and again after each click, so that
        // the two agree.
        const auto showPin = [pin] {
            const bool pinned = PrefStore::shared().boolValue(QString::fromLatin1(PrefKey::recPin));
            pin->setActive(pinned);
            pin->set(pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
                pinned
                    ? QStringLiteral("Область закреплена: экран вокруг кликается. Нажмите, чтобы снова двигать рамку")
                    : QStringLiteral("Закрепить область: рамку не сдвинуть, а по другим окнам можно щёлкать"));
        };
        showPin();
        QPointer<RecordHUD> self(this);
        pin->onClick = [self, showPin] {
            if (!self)
                return;
            const QString key = QString::fromLatin1(PrefKey::recPin);
            PrefStore::shared().set(key, !PrefStore::shared().boolValue(key));
            showPin();
            // The rectangle is the same as before. It is sent again so that the receiver hears of
            // the click and can take up the new pin state.
            if (self->m_target && self->onFrame) {
                if (const std::optional<QRectF> rect = self->rectOf(*self->m_target))
                    self->onFrame(*rect);
            }
        };
        icons.append(pin);
    }

    auto* reselect = new HudIcon(QStringLiteral("crop"), QStringLiteral("Выбрать другую область"), false);
    reselect->setObjectName(QStringLiteral("hudReselect"));
    // Like cancelling, this closes the panel and hides the frame, but it reports onReselect
    // instead of onCancel.
    reselect->onClick = weakly(this, [](RecordHUD* self) {
        self->close();
        if (self->onFrame)
            self->onFrame(std::nullopt);
        if (self->onReselect)
            self->onReselect();
    });
    icons.append(reselect);

    const ScreenLayout layout = screens();
    // The index is valid for both the placement list and layout.screens(). It is negative when no
    // screen fits, and then there is no whole-screen icon.
    const qsizetype screen = HudPlacement::screenFor(rect, placementScreens(layout));
    if (framed && screen >= 0) {
        RecordTarget whole;
        whole.kind = RecordTarget::Kind::screen;
        whole.rect = layout.desktopFrame(screen);
        whole.screen = layout.screens().at(screen).name;
        auto* full = new HudIcon(
            QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Записать весь экран"), false);
        full->setObjectName(QStringLiteral("hudFull"));
        full->onClick = weakly(this, [whole](RecordHUD* self) { self->show(whole); });
        icons.append(full);
    }

    auto* settings = new HudIcon(QStringLiteral("slider.horizontal.3"), QStringLiteral("Настройки записи"), false);
    settings->setObjectName(QStringLiteral("hudSettings"));
    // The panel stays open and is only lowered, to let the settings come in front; its activation
    // reverses that.
    settings->onClick = weakly(this, [](RecordHUD* self) {
        if (self->m_panel)
            self->m_panel->setLowered(true);
        if (self->onSettings)
            self->onSettings();
    });
    icons.append(settings);

    // The icon offers the layout that a click leads to, not the current one.
    auto* layoutIcon = compact
        ? new HudIcon(QStringLiteral("rectangle.expand.vertical"), QStringLiteral("Широкая панель"), false)
        : new HudIcon(QStringLiteral("sidebar.left"),
            QStringLiteral("Узкая вертикальная панель — её удобно отодвинуть к краю"), false);
    layoutIcon->setObjectName(QStringLiteral("hudLayout"));
    layoutIcon->onClick = weakly(this, [](RecordHUD* self) { self->switchLayout(); });
    icons.append(layoutIcon);
    return icons;
}

QWidget* RecordHUD::controlsCard(const RecordTarget& target, const QRectF& rect, bool translucent)
{
    auto* card = new HudCard(translucent);
    // Only a free area can be given a size by typing; a window's crop follows the dragged frame.
    const bool editable = target.kind == RecordTarget::Kind::area;
    m_widthField = sizeField(rect.width(), editable);
    m_heightField = sizeField(rect.height(), editable);

    // Sorted by name, so the places below do not depend on the order in makeIcons(). The pin and
    // the whole-screen icon may be missing and are checked for.
    QMap<QString, HudIcon*> icons;
    for (HudIcon* icon : makeIcons(target, rect))
        icons.insert(icon->objectName(), icon);

    auto* times = new QLabel(QStringLiteral("×"));
    times->setFont(PixelFont::make(13, QFont::Medium));
    QPalette palette = times->palette();
    palette.setColor(QPalette::WindowText, secondaryInk);
    times->setPalette(palette);
    QList<QWidget*> sizeItems {sizeBox(m_widthField), times, sizeBox(m_heightField)};
    if (icons.contains(QStringLiteral("hudFull")))
        sizeItems.append(icons.value(QStringLiteral("hudFull")));
    QList<QWidget*> rightItems;
    if (icons.contains(QStringLiteral("hudPin")))
        rightItems.append(icons.value(QStringLiteral("hudPin")));
    rightItems.append(icons.value(QStringLiteral("hudReselect")));

    auto* top = new QGridLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setHorizontalSpacing(0);
    top->addWidget(row(card, {icons.value(QStringLiteral("hudSettings")), icons.value(QStringLiteral("hudLayout"))}, 2),
        0, 0, Qt::AlignLeft);
    top->addWidget(row(card, sizeItems, 4), 0, 1, Qt::AlignCenter);
    top->addWidget(row(card, rightItems, 2), 0, 2, Qt::AlignRight);
    // Equal stretch in the outer columns keeps the size near the middle although the two sides
    // hold different icons.
    top->setColumnStretch(0, 1);
    top->setColumnStretch(2, 1);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(4);
    // Equal stretch shares the row evenly: 348 less 16 of margins and 12 of gaps leaves 320, or 80
    // pt for each of four tiles.
    for (HudToggle* toggle : makeToggles(false))
        tiles->addWidget(toggle, 1);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    column->addLayout(top);
    column->addSpacing(6);
    column->addLayout(tiles);
    column->addSpacing(4);
    column->addWidget(makeMicPicker(false));
    card->setFixedWidth(fullWidth);
    return card;
}

// The lower card of the full layout. Its buttons carry the same object names as those of the
// strip, so they can be found the same way in either.
QWidget* RecordHUD::actionsCard(bool translucent)
{
    auto* card = new HudCard(translucent);
    auto* cancel = new HudAction(QStringLiteral("Отмена"), QStringLiteral("esc"), false, QString(), false);
    cancel->setObjectName(QStringLiteral("hudCancel"));
    cancel->setFixedWidth(112);
    cancel->onClick = weakly(this, [](RecordHUD* self) { self->cancelTapped(); });
    auto* record = new HudAction(QStringLiteral("Записать видео"), QStringLiteral("↩"), true, QString(), false);
    record->setObjectName(QStringLiteral("hudRecord"));
    record->onClick = weakly(this, [](RecordHUD* self) { self->start(false); });
    auto* edit = new HudAction(
        QStringLiteral("Записать и монтировать"), QStringLiteral("Alt+↩"), false, QStringLiteral("scissors"), false);
    edit->setObjectName(QStringLiteral("hudRecordEdit"));
    edit->setToolTip(QStringLiteral("После остановки запись сразу откроется в редакторе"));
    edit->onClick = weakly(this, [](RecordHUD* self) { self->start(true); });

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(cancel);
    // Takes the width that is left: 348 - 16 of margins - 6 of gap - 112 for cancel = 214 pt.
    buttons->addWidget(record, 1);
    column->addLayout(buttons);
    column->addWidget(edit);
    card->setFixedWidth(fullWidth);
    return card;
}

// The whole panel in one narrow column, from the start buttons down to cancel. It has no editable
// size, so widthField() and heightField() stay null and Return does not have to commit anything
// first.
QWidget* RecordHUD::compactCard(const RecordTarget& target, const QRectF& rect, bool translucent)
{
    auto* card = new HudCard(translucent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    const auto add = [column](QWidget* item) {
        item->setFixedWidth(compactItemWidth);
        column->addWidget(item, 0, Qt::AlignHCenter);
    };

    auto* record = new HudAction(QStringLiteral("Записать"), QStringLiteral("↩"), true, QString(), true);
    record->setObjectName(QStringLiteral("hudRecord"));
    record->setToolTip(QStringLiteral("Записать видео (↩)"));
    record->onClick = weakly(this, [](RecordHUD* self) { self->start(false); });
    add(record);
    auto* edit
        = new HudAction(QStringLiteral("Монтаж"), QStringLiteral("Alt+↩"), false, QStringLiteral("scissors"), true);
    edit->setObjectName(QStringLiteral("hudRecordEdit"));
    edit->setToolTip(QStringLiteral("Записать и монтировать (Alt+↩): после остановки запись откроется в редакторе"));
    edit->onClick = weakly(this, [](RecordHUD* self) { self->start(true); });
    add(edit);
    column->addSpacing(6); // 10 pt after the edit button in all

    const QList<HudToggle*> tiles = makeToggles(true);
    add(tiles[0]);
    // The picker goes between the microphone tile and the others, which is why the loop below
    // starts at 1.
    add(makeMicPicker(true));
    for (qsizetype i = 1; i < tiles.size(); ++i)
        add(tiles[i]);

    // The same three-line text that showSize() writes when the frame is resized; a change of
    // format has to be made in both places.
    auto* size = new QLabel(
        HudPlacement::sideText(rect.width()) + QStringLiteral("\n×\n") + HudPlacement::sideText(rect.height()));
    size->setAlignment(Qt::AlignCenter);
    QFont font = PixelFont::make(11, QFont::Medium);
    font.setStyleHint(QFont::Monospace);
    size->setFont(font);
    QPalette palette = size->palette();
    palette.setColor(QPalette::WindowText, secondaryInk);
    size->setPalette(palette);
    m_compactSize = size;
    column->addWidget(size, 0, Qt::AlignHCenter);
    column->addSpacing(4); // 8 pt after the size in all

    const QList<HudIcon*> icons = makeIcons(target, rect);
    // Two icons to a line. Five icons make three lines with the last one alone, and the three of a
    // screen target make two.
    for (qsizetype i = 0; i < icons.size(); i += 2) {
        auto* pair = new QWidget;
        auto* line = new QHBoxLayout(pair);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        line->addWidget(icons[i], 1, Qt::AlignCenter);
        if (i + 1 < icons.size())
            line->addWidget(icons[i + 1], 1, Qt::AlignCenter);
        pair->setFixedWidth(compactItemWidth);
        column->addWidget(pair, 0, Qt::AlignHCenter);
    }

    auto* cancel = new HudAction(QStringLiteral("Отмена"), QStringLiteral("esc"), false, QString(), true);
    cancel->setObjectName(QStringLiteral("hudCancel"));
    cancel->setToolTip(QStringLiteral("Отмена (esc)"));
    cancel->onClick = weakly(this, [](RecordHUD* self) { self->cancelTapped(); });
    add(cancel);
    card->setFixedWidth(compactWidth);
    return card;
}
