#include "app/hotkeys/ShortcutField.h"

#include "app/base/AppNotifier.h"
#include "app/controls/Toast.h"
#include "app/look/Brand.h"
#include "app/look/LabelColor.h"
#include "app/look/LayerPaint.h"
#include "app/look/PixelFont.h"
#include "platform/GlobalHotkeys.h"
#include "platform/KeyboardHold.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <array>

namespace {

QPointer<ShortcutField> gCurrent;

// The id of the short-lived test grab; action hot keys count up from 1 and never get here.
constexpr std::uint32_t kProbeId = 0xffff;

constexpr std::uint32_t kBackspace = 51;
constexpr std::uint32_t kForwardDelete = 117;
constexpr std::uint32_t kEscape = 53;
constexpr std::array<std::uint32_t, 12> kFunctionKeys {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
// ⌘, ⌥ or ⌃: Shift alone does not make a shortcut.
constexpr std::uint32_t kShortcutModifiers = KeyCombo::command | KeyCombo::option | KeyCombo::control;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

} // namespace

// Takes every key press of the application while a field records. A press reaches the
// application twice, first as a shortcut check and then as the press itself (through the
// window to the widget with focus); the check is answered as "taken" so that no menu or
// window shortcut fires, and the press is handled once, where it reaches a widget.
class ShortcutField::KeyMonitor final : public QObject {
public:
    explicit KeyMonitor(ShortcutField* field)
        : field(field)
    {
        qApp->installEventFilter(this);
    }
    ~KeyMonitor() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            event->accept();
            return true;
        case QEvent::KeyPress:
            if (!watched->isWidgetType())
                return false; // the window passes it on to a widget
            if (field)
                field->handle(*static_cast<QKeyEvent*>(event));
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<ShortcutField> field;
};

ShortcutField::ShortcutField(
    HotAction action, std::function<void(bool)> suspend, std::function<void()> done, QWidget* parent)
    : HoverControl(parent)
    , m_action(action)
    , m_suspend(std::move(suspend))
    , m_done(std::move(done))
{
    setFixedSize(fieldWidth, fieldHeight);
    setFont(PixelFont::make(12, QFont::Medium));
    setAccessibleName(HotActions::title(action));
    onClick = [this] { begin(); };
    connect(&AppNotifier::shared(), &AppNotifier::hotkeysChanged, this, &ShortcutField::refresh);
    refresh();
}

ShortcutField::~ShortcutField()
{
    if (isRecording()) {
        m_monitor.reset();
        letKeyboardGo();
        if (m_suspend)
            m_suspend(false);
    }
}

ShortcutField* ShortcutField::current()
{
    return gCurrent;
}

void ShortcutField::begin()
{
    if (isRecording())
        return;
    if (gCurrent && gCurrent != this)
        gCurrent->end(false);
    gCurrent = this;
    if (m_suspend)
        m_suspend(true);
    m_monitor = std::make_unique<KeyMonitor>(this);
    // Without holding the keyboard a combination another program has grabbed (the window
    // manager's Ctrl+Alt+Left) would go to that program and never reach the test below.
    m_holdsKeyboard = KeyboardHold::take(this);
    refresh();
}

void ShortcutField::letKeyboardGo()
{
    if (!m_holdsKeyboard)
        return;
    m_holdsKeyboard = false;
    KeyboardHold::release();
}

void ShortcutField::end(bool changed)
{
    if (!isRecording())
        return;
    // The monitor may be the caller (a key press ends recording): it stops listening at
    // once and goes away once the event is done.
    qApp->removeEventFilter(m_monitor.get());
    m_monitor.release()->deleteLater();
    letKeyboardGo();
    if (gCurrent == this)
        gCurrent = nullptr;
    const QPointer<ShortcutField> self(this);
    if (m_suspend) {
        const std::function<void(bool)> suspend = m_suspend;
        suspend(false);
    }
    if (!self)
        return;
    refresh();
    if (!changed)
        return;
    const std::function<void()> done = m_done;
    Q_EMIT AppNotifier::shared().hotkeysChanged();
    if (done)
        done();
}

void ShortcutField::handle(const QKeyEvent& event)
{
    if (isModifierKey(event.key()))
        return; // a modifier on its own: the rest of the combination is still to come
    const std::optional<KeyCombo> combo = KeyCombo::fromEvent(event);
    if (combo && (combo->keyCode == kBackspace || combo->keyCode == kForwardDelete)) {
        HotActions::assign(m_action, std::nullopt);
        end(true);
        return;
    }
    if (combo && combo->keyCode == kEscape) {
        end(false);
        return;
    }
    const bool functionKey
        = combo && std::find(kFunctionKeys.begin(), kFunctionKeys.end(), combo->keyCode) != kFunctionKeys.end();
    if (!combo || (!(combo->modifiers & kShortcutModifiers) && !functionKey)) {
        QApplication::beep();
        return;
    }
    GlobalHotkeys& hotkeys = GlobalHotkeys::shared();
    if (!hotkeys.add(kProbeId, combo->keyCode, combo->modifiers)) {
        Toast::show(QStringLiteral("Это сочетание занято другой программой"));
        return;
    }
    hotkeys.remove(kProbeId);
    HotActions::assign(m_action, *combo);
    end(true);
}

void ShortcutField::refresh()
{
    if (isRecording()) {
        m_text = QStringLiteral("Нажмите сочетание…");
        m_tone = Tone::prompt;
    } else if (const std::optional<KeyCombo> combo = HotActions::combo(m_action)) {
        m_text = combo->display();
        m_tone = Tone::combination;
    } else {
        m_text = QStringLiteral("Задать");
        m_tone = Tone::none;
    }
    update();
}

bool ShortcutField::event(QEvent* event)
{
    // Keys go to the active window only: once the user turns to another window the field
    // could not hear them, and the application's hot keys must not stay dropped.
    if (event->type() == QEvent::WindowDeactivate && isRecording())
        end(false);
    return HoverControl::event(event);
}

void ShortcutField::hideEvent(QHideEvent* event)
{
    HoverControl::hideEvent(event);
    end(false);
}

void ShortcutField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance::Kind look = Appearance::of(palette());
    QColor fill = isHovered() ? Brand::tileHover(look) : Brand::tile(look);
    QColor border = Brand::hairline(look);
    if (isRecording()) {
        fill = Brand::coralSoft();
        border = Brand::coral();
    }
    QColor ink = Brand::coral();
    if (m_tone == Tone::combination)
        ink = LabelColor::primary(palette());
    else if (m_tone == Tone::none)
        ink = LabelColor::secondary(palette());
    LayerPaint::draw(painter, QRectF(rect()), 6, fill, border, 1);
    painter.setPen(ink);
    painter.setFont(font());
    const QRectF textBox = QRectF(rect()).adjusted(6, 0, -6, 0);
    const QString shown = QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, textBox.width());
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, shown);
}
